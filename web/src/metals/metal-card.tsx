import { formatMoney, type CurrencySettings } from '../domain/currencies';
import type { FeedChoice, SpotQuote } from '../domain/feed-types';
import type { DealerRow } from '../domain/dealer-rows';
import type { ChartSample } from '../components/candle-layout';
import { IntradayChart } from '../components/intraday-chart';
import { type HistoryPoint } from '../domain/long-term';
import { hasOhlcSource, type Ohlc24h } from '../domain/ohlc-24h';
import { LongTermSparkline } from '../components/long-term-sparkline';
import { RangeButtons } from '../components/range-buttons';
import type { RangeKey } from '../domain/range-options';
import { sovereignFineGrams, troyOunceGrams, type Metal } from '../shared/units';
import { longTermNote, shownRangeKey } from './card-notes';
import type { FeedStatus } from '../feeds/feed-status';
import { FavouriteDealerChip } from './favourite-dealer-chip';
import { appFormatter, ounceFormatter, type DerivedPrices } from './metal-prices';
import { PctHelpButton } from './pct-help-button';
import { formatSignedPct, sessionChangePct, sessionTitle, sessionTrend, type SessionOpen } from './session-open';

/** The newest samples the intraday chart is handed, of an archive that may hold 100,000. */
export const intradaySampleCount = 120;

export interface MetalCardProps {
  metal: Metal;
  spot: FeedStatus<SpotQuote>;
  longTerm: FeedStatus<HistoryPoint[]>;
  longTermChoice: FeedChoice;
  prices: DerivedPrices;
  currency: CurrencySettings;
  sessionOpen: SessionOpen | null;
  rangeKey: RangeKey;
  onRangeChange: (key: RangeKey) => void;
  ohlc: Ohlc24h | null;
  samples: readonly ChartSample[];
  dealerRows: readonly DealerRow[];
  onDealerRowsChange: (rows: readonly DealerRow[]) => void;
}

interface PerGramRowProps {
  appPerG: number;
  gbpPerG: number | null;
  open: SessionOpen | null;
  appPerGbp: number | null;
  appCurrency: string;
}

function PerGramRow({ appPerG, gbpPerG, open, appPerGbp, appCurrency }: PerGramRowProps) {
  const formatApp = appFormatter(appCurrency);
  const trend = gbpPerG === null ? 'flat' : sessionTrend(gbpPerG, open);
  const change = gbpPerG === null ? null : sessionChangePct(gbpPerG, open);
  const title = sessionTitle(trend, open, appPerGbp, formatApp, (gbp) => formatMoney(gbp, 'GBP'));
  return (
    <div className={trend === 'down' ? 'gbp-row gbp-down' : 'gbp-row'} title={title}>
      {formatApp(appPerG)} /g
      {change !== null && (
        <>
          <span className="gbp-pct">{formatSignedPct(change)}</span>
          <PctHelpButton />
        </>
      )}
    </div>
  );
}

/**
 * "loading…" over the room of the lines the first price fills (headline,
 * per-gram row, intrinsic line with the preferred dealer's chip), so that its
 * arrival changes what the card says, not where anything below it is.
 */
function PriceRoom({ metal, dealerRows, appCurrency }: { metal: Metal; dealerRows: readonly DealerRow[]; appCurrency: string }) {
  return (
    <div className="price-room">
      <div className="pending">loading…</div>
      <div className="price-room-lines" aria-hidden="true" inert>
        <div className="price-room-price">0</div>
        <div className="price-room-gbp">
          0<span className="price-room-dot" />
        </div>
        <div className="price-room-intrinsic">
          <span>{metal === 'gold' ? 'Sovereign intrinsic 000.00' : '00.00 /oz'}</span>
          <FavouriteDealerChip metal={metal} rows={dealerRows} onRowsChange={() => {}} appPerGbp={null} appCurrency={appCurrency} standIn />
        </div>
      </div>
    </div>
  );
}

export function MetalCard(props: MetalCardProps) {
  const { metal, spot, longTerm, longTermChoice, prices, currency, sessionOpen } = props;
  const gold = metal === 'gold';
  const formatOunce = ounceFormatter(prices.ounceRate, currency.ounce);
  const formatApp = appFormatter(currency.app);
  const appPerG = gold ? prices.goldPerG : prices.silverPerG;
  const gbpPerG = gold ? prices.goldGbpPerG : prices.silverGbpPerG;
  const note = longTermNote(longTerm, longTermChoice);
  const shownRange = shownRangeKey(props.rangeKey, longTermChoice);
  const samples = props.samples.length > intradaySampleCount ? props.samples.slice(-intradaySampleCount) : props.samples;
  return (
    <section className={gold ? 'card card-gold' : 'card card-silver'}>
      <div className={gold ? 'card-label' : 'card-label label-silver'}>{gold ? 'GOLD' : 'SILVER'}</div>
      {spot.data ? (
        <>
          <div className="price">
            {formatOunce(spot.data.usdPerOz)}
            <span className="unit">/oz</span>
            {spot.data.viaAi && (
              <span className="ai-tag" title="Read by AI from your fallback page">
                AI
              </span>
            )}
          </div>
          {appPerG !== null && (
            <>
              <PerGramRow appPerG={appPerG} gbpPerG={gbpPerG} open={sessionOpen} appPerGbp={prices.appPerGbp} appCurrency={currency.app} />
              <div className="intrinsic-row">
                <span>
                  {gold ? `Sovereign intrinsic ${formatApp(appPerG * sovereignFineGrams)}` : `${formatApp(appPerG * troyOunceGrams)} /oz`}
                </span>
                <FavouriteDealerChip
                  metal={metal}
                  rows={props.dealerRows}
                  onRowsChange={props.onDealerRowsChange}
                  appPerGbp={prices.appPerGbp}
                  appCurrency={currency.app}
                />
              </div>
            </>
          )}
        </>
      ) : spot.error ? (
        <div className="pending">feed down</div>
      ) : (
        <PriceRoom metal={metal} dealerRows={props.dealerRows} appCurrency={currency.app} />
      )}
      {note !== null && <div className="card-topright lt-note">{note}</div>}
      {note === null && longTerm.data && (
        <div className="card-topright">
          <LongTermSparkline data={longTerm.data} rangeKey={shownRange} ohlc={props.ohlc} format={formatOunce} />
          <RangeButtons value={shownRange} onChange={props.onRangeChange} has24h={hasOhlcSource(longTermChoice)} />
        </div>
      )}
      <IntradayChart samples={samples} format={formatOunce} />
    </section>
  );
}
