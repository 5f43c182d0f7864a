import { useMemo } from 'react';
import { RangeButtons } from '../components/range-buttons';
import { isMarketsRangeKey, marketSeriesTable, type MarketSeries, type SeriesState } from './market-series';
import { buildChartSeries, type ChartSeries, formatChange, legendChanges, tooShortSeries } from './overlay-layout';
import { OverlayChart } from './overlay-chart';
import { useGlobalMarkets } from './use-global-markets';

export interface GlobalMarketsCardProps {
  /** Time of the last completed app refresh (0 before the first); each new value reloads the series. */
  refreshTick: number;
}

const sourceNotes: Record<string, string> = {
  'gold-api': ' · via Gold API (deep history)',
  yahoo: ' · via Yahoo Finance',
  derived: ' · derived from gold price',
};

function itemTitle(series: MarketSeries, state: SeriesState | undefined, tooShort: boolean, userHidden: boolean): string {
  const first = state?.history?.[0];
  const what =
    tooShort && first
      ? `history only reaches ${new Date(first.t).getUTCFullYear()} — choose a shorter range`
      : userHidden
        ? 'Show line'
        : 'Hide line';
  const via = state?.source ? sourceNotes[state.source] : '';
  return `${what}${via}${series.note ? ` · ${series.note}` : ''}`;
}

export function GlobalMarketsCard({ refreshTick }: GlobalMarketsCardProps) {
  const gm = useGlobalMarkets(refreshTick);
  const tooShort = useMemo(() => tooShortSeries(gm.range, gm.states), [gm.range, gm.states]);
  const series = useMemo(
    () => buildChartSeries(gm.states, gm.hidden, tooShort, gm.bondView),
    [gm.states, gm.hidden, tooShort, gm.bondView],
  );
  const changes = useMemo(() => legendChanges(series, gm.range), [series, gm.range]);
  const anyHistory = Object.values(gm.states).some((s) => (s.history?.length ?? 0) >= 2);

  return (
    <section className="card card-globalmarkets">
      <div className="card-label">GLOBAL MARKETS</div>
      <p className="gm-caption">
        {gm.range === 'all'
          ? 'On All: only lines that reach the earliest available date, rebased to 100 at that shared point.'
          : 'Each line rebased to 100 at its own first date in view. Lines whose history is too short for this range are hidden.'}{' '}
        Click a name to toggle.
      </p>
      <div className="gm-chart">
        {anyHistory ? (
          <OverlayChart series={series} rangeKey={gm.range} scale={gm.scale} />
        ) : (
          <div className="gm-pending">{gm.loading ? 'loading…' : 'history unavailable'}</div>
        )}
      </div>
      <div className="gm-controls-row">
        <RangeButtons value={gm.range} has24h={false} include40y55y onChange={(key) => isMarketsRangeKey(key) && gm.setRange(key)} />
        <div className="gm-scale-toggle" role="group" aria-label="Y-axis scale">
          <button
            type="button"
            className={gm.scale === 'linear' ? 'gm-scale-btn active' : 'gm-scale-btn'}
            title="Linear Y-axis — bigger number takes more vertical space"
            onClick={() => gm.setScale('linear')}
          >
            lin
          </button>
          <button
            type="button"
            className={gm.scale === 'log' ? 'gm-scale-btn active' : 'gm-scale-btn'}
            title="Logarithmic Y-axis — equal % moves take equal vertical space"
            onClick={() => gm.setScale('log')}
          >
            log
          </button>
        </div>
      </div>
      <ul className="gm-legend">
        {marketSeriesTable.map((s, i) => (
          <LegendItem
            key={s.key}
            series={s}
            line={series[i]}
            state={gm.states[s.key]}
            tooShort={tooShort.has(s.key)}
            userHidden={gm.hidden.has(s.key)}
            change={changes[s.key] ?? null}
            bondView={gm.bondView}
            onToggle={() => gm.toggleHidden(s.key)}
            onFlipBond={gm.flipBondView}
          />
        ))}
      </ul>
    </section>
  );
}

interface LegendItemProps {
  series: MarketSeries;
  line: ChartSeries;
  state: SeriesState | undefined;
  tooShort: boolean;
  userHidden: boolean;
  change: number | null;
  bondView: 'yield' | 'price';
  onToggle: () => void;
  onFlipBond: () => void;
}

function LegendItem({ series, line, state, tooShort, userHidden, change, bondView, onToggle, onFlipBond }: LegendItemProps) {
  const off = line.hidden;
  const price = bondView === 'price';
  return (
    <li>
      <button
        type="button"
        className={off ? 'gm-swatch-btn is-hidden' : 'gm-swatch-btn'}
        title={itemTitle(series, state, tooShort, userHidden)}
        onClick={onToggle}
      >
        <span className="gm-swatch" style={{ background: series.colour, opacity: off ? 0.25 : 1 }} />
        <span className="gm-legend-label">{line.label}</span>
        {change !== null && (
          <span className="gm-legend-pct" style={{ color: change >= 0 ? 'var(--up)' : 'var(--down)' }}>
            {formatChange(change)}
          </span>
        )}
        {state?.error && !state.history && (
          <span className="gm-legend-err" title={state.error}>
            !
          </span>
        )}
      </button>
      {series.key === 'bond' && !off && (
        <button
          type="button"
          className={price ? 'gm-bond-view-btn is-price' : 'gm-bond-view-btn'}
          title={
            price
              ? 'Showing price (♯) — reciprocal of yield, illustrates the inverse relationship. Click for yield view.'
              : 'Showing yield (♭). Click for reciprocal-price view.'
          }
          aria-label={price ? 'Switch to yield view' : 'Switch to price view'}
          onClick={onFlipBond}
        >
          {price ? '♯' : '♭'}
        </button>
      )}
    </li>
  );
}
