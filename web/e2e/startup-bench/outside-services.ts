// The outside services every measured start talks to, played on loopback.
import type { RecordedRequest, Reply, Route } from '../harness/fixture-server';
import { financeFixture, financeHost } from '../fixtures/finance';
import { feedFixture } from '../fixtures/feeds';
import { marketInstruments, marketsFixture } from '../fixtures/markets';

/**
 * The feeds, the trackers' chart service and Global Markets' series. Both
 * fixtures play the chart service, each knowing its own symbols, so one
 * route asks whichever knows the symbol.
 */
export function outsideServices(): Route[] {
  const finance = financeFixture().routes;
  const markets = marketsFixture().routes;
  const chartPath = /^\/v8\/finance\/chart\/[^/]+$/;
  const chartOf = (routes: Route[]) => routes.find((r) => r.host === financeHost && String(r.path) === String(chartPath))!.reply;
  const marketsChart = chartOf(markets);
  const financeChart = chartOf(finance);
  const marketSymbols = new Set(marketInstruments.map((i) => i.symbol));
  const chart = (req: RecordedRequest): Reply | Promise<Reply> => {
    const reply = marketSymbols.has(decodeURIComponent(req.path.slice('/v8/finance/chart/'.length))) ? marketsChart : financeChart;
    return typeof reply === 'function' ? reply(req) : reply;
  };
  return [
    { host: financeHost, method: 'GET', path: chartPath, reply: chart },
    ...markets.filter((r) => r.host !== financeHost),
    ...finance,
    ...feedFixture().routes,
  ];
}
