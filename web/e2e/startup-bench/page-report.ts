// What a start's page reports: the start's steps, the first render's parts
// and when each card first shows its data, taken by a script run in the page.
import { fullStoreSize } from '../fixtures/full-store';

// Memory is read this long after the moment a run is measured to (every card
// showing its data; the bare window's first frame), once the start's bursts are over.
export const settleMs = 1500;

/** The start's steps, in their order, with the names printed for them. */
export const stepNames = {
  navigation: 'navigation start',
  document: 'document fetched',
  bundle: 'bundle fetched and compiled',
  script: 'page script run',
  read: 'store read',
  render: 'first render',
  paint: 'first paint',
} as const;
export type Step = keyof typeof stepNames;

/** What a run's page reports (epoch milliseconds); the bare window's page has no bundle, store or render. */
export interface PageReport {
  steps: Partial<Record<Step, number>>;
  /** The first render's parts (the page's measures, summed over its passes), in ms. */
  split?: Record<string, number>;
  dataShown?: number;
  cards?: Record<string, number>;
  /** The web view's size when the memory is read. */
  view?: ViewSize;
}

export interface ViewSize {
  width: number;
  height: number;
}

/** A card shows its data once `count` elements (default 1) match `selector`, each with `within` when given. */
export interface CardReady {
  card: string;
  selector: string;
  count?: number;
  within?: string;
  /** Text none of the matches may have. */
  notText?: string;
}

export const emptyStoreCards: CardReady[] = [
  { card: 'gold', selector: '.card-gold .price' },
  { card: 'silver', selector: '.card-silver .price' },
  { card: 'holdings', selector: '.card-holdings .pin-input' },
  { card: 'dealers', selector: '.card-dealers .dealer-list' },
  { card: 'missionCreep', selector: '.card-missioncreep' },
  { card: 'globalMarkets', selector: '.card-globalmarkets .overlay-svg polyline' },
  { card: 'status', selector: '.status-bar .updated' },
];

export const fullStoreCards: CardReady[] = [
  { card: 'gold', selector: '.card-gold .price' },
  { card: 'gold chart', selector: '.card-gold .chart-svg .candle' },
  { card: 'gold sparkline', selector: '.card-gold .longterm-svg' },
  { card: 'silver', selector: '.card-silver .price' },
  { card: 'silver chart', selector: '.card-silver .chart-svg .candle' },
  { card: 'silver sparkline', selector: '.card-silver .longterm-svg' },
  { card: 'holdings', selector: '.card-holdings .pin-input' },
  { card: 'dealers', selector: '.card-dealers .dealer-item', count: fullStoreSize.dealerRows, within: '.dealer-price', notText: '—' },
  { card: 'missionCreep', selector: '.card-missioncreep .mc-item', count: fullStoreSize.trackers, within: '.mc-item-price' },
  { card: 'globalMarkets', selector: '.card-globalmarkets .overlay-svg polyline' },
  { card: 'status', selector: '.status-bar .updated' },
];

// Runs in the application's page once it has loaded: waits until every card
// shows its data, takes the first contentful paint (the root's first frame:
// the body holds nothing else) and the marks the page set on its way there,
// waits for memory to settle and reports.
export const pageScript = (cards: CardReady[]) => `
  const cards = ${JSON.stringify(cards)};
  const shown = {};
  const now = () => performance.timeOrigin + performance.now();
  const ready = (c) => {
    const found = [...document.querySelectorAll(c.selector)];
    if (found.length < (c.count ?? 1)) return false;
    return found.every((el) => {
      const part = c.within ? el.querySelector(c.within) : el;
      return part !== null && (c.notText === undefined || part.textContent !== c.notText);
    });
  };
  const look = () => {
    for (const c of cards) if (shown[c.card] === undefined && ready(c)) shown[c.card] = now();
    return cards.every((c) => shown[c.card] !== undefined);
  };
  const end = performance.now() + 60000;
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => { if (look()) { observer.disconnect(); resolve(); } });
    observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    const poll = () => {
      if (look() || performance.now() > end) { observer.disconnect(); resolve(); return; }
      setTimeout(poll, 20);
    };
    poll();
  });
  const missing = cards.filter((c) => shown[c.card] === undefined).map((c) => c.card);
  if (missing.length) throw new Error('cards without data: ' + missing.join(', '));
  let paint;
  const until = performance.now() + 5000;
  while (!(paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')) && performance.now() < until)
    await new Promise((r) => setTimeout(r, 5));
  const at = (entry) => (entry ? performance.timeOrigin + entry.startTime : undefined);
  const mark = (name) => at(performance.getEntriesByName(name, 'mark')[0]);
  const nav = performance.getEntriesByType('navigation')[0];
  const steps = {
    navigation: performance.timeOrigin,
    document: nav ? performance.timeOrigin + nav.responseEnd : undefined,
    bundle: mark('merovale-script-start'),
    script: mark('merovale-script-run'),
    read: mark('merovale-store-read'),
    render: mark('merovale-first-render'),
    paint: at(paint),
  };
  // The first render's parts: the root's start before the dashboard's body,
  // React's render and commit of each pass, the panels' layout effects and
  // the layouts forced before the first frame.
  const split = { passes: performance.getEntriesByName('merovale-first-render', 'mark')[0]?.detail?.passes ?? 0 };
  for (const m of performance.getEntriesByType('measure')) {
    if (!m.name.startsWith('merovale-')) continue;
    const part = m.name.slice('merovale-'.length);
    split[part] = (split[part] ?? 0) + m.duration;
  }
  await new Promise((r) => setTimeout(r, ${settleMs}));
  const view = { width: innerWidth, height: innerHeight };
  return { steps, split, dataShown: Math.max(...Object.values(shown)), cards: shown, view };
`;
