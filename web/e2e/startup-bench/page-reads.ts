// The reads the page makes before its first frame, timed one by one in a
// page that holds the full store.
import { cpSync } from 'node:fs';
import { join } from 'node:path';
import { appNetworkEnv, type FixtureServer } from '../harness/fixture-server';
import { pageModulesScript } from '../harness/page-modules';
import { fullStoreSize } from '../fixtures/full-store';
import { runWithPageScript } from '../fixtures/page-script-run';

/**
 * In a page holding the full store (a copy of `fullHome`, made under `work`):
 * the page's own start-up reads, each timed on its own (median of 5).
 */
export async function timePageReads(work: string, fullHome: string, server: FixtureServer): Promise<[string, number][]> {
  const modules = await pageModulesScript([
    'holdings/ledger-store',
    'holdings/weekly-history',
    'holdings/pin',
    'domain/dealer-rows',
    'mission-creep/tracker-store',
    'domain/long-term',
    'domain/ohlc-24h',
    'domain/spot-archive',
    'metals/session-open',
    'app/display-settings',
    'domain/feed-settings',
    'domain/currencies',
  ]);
  const body = `
    ${modules.replace(/\nreturn true;$/, '')}
    const m = window.__pageModules;
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const reads = [];
    // \`work\` may hand back what to finish untimed before the next round.
    const time = async (name, work) => {
      const runs = [];
      for (let i = 0; i < 5; i++) {
        const t = performance.now();
        const rest = await work();
        runs.push(performance.now() - t);
        if (typeof rest === 'function') await rest();
      }
      reads.push([name, median(runs)]);
    };
    await time('newest spot samples (IndexedDB, both)', async () => {
      const a = m.createSpotArchive();
      await a.preloadRecent();
      if (!a.partial()) throw new Error('the newest samples were not read apart');
      return async () => {
        await a.preload();
        a.close();
      };
    });
    await time('whole spot archives (IndexedDB, both)', async () => {
      const a = m.createSpotArchive();
      await a.preload();
      if (a.load('gold').length !== ${fullStoreSize.samplesPerArchive}) throw new Error('archive not full: ' + a.load('gold').length);
      a.close();
    });
    await time('ledgers (3 x ${fullStoreSize.itemsPerLedger})', () => m.readLedgers());
    await time('dealer rows', () => m.loadDealerRows());
    await time('trackers and their cache', () => { m.loadTrackers(); m.loadTrackerCache(); });
    await time('long-term and OHLC caches', () => {
      const s = m.loadFeedSettings();
      m.cachedLongTermHistory('goldLt', s.goldLt);
      m.cachedLongTermHistory('silverLt', s.silverLt);
      m.cachedOhlc('goldLt');
      m.cachedOhlc('silverLt');
    });
    await time('settings, weekly bars, PIN, day opens', () => {
      m.loadDisplaySettings(); m.loadCurrencySettings(); m.loadMetricHistory(); m.loadPinHash(); m.loadSessionOpens();
    });
    return reads;
  `;
  const home = join(work, 'reads-home');
  cpSync(fullHome, home, { recursive: true });
  return (await runWithPageScript<[string, number][]>(home, body, appNetworkEnv(server))).result;
}
