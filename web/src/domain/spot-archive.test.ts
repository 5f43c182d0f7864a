import { IDBDatabase, IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMemoryStorage, type MemoryStorage } from '../testing/memory-storage';
import { createSpotArchive, type SpotArchive } from './spot-archive';
import { decodeSpotSamples, encodeSpotSamples } from './spot-codec';
import { recentSampleCount } from './spot-idb';
import { localFallbackSamples } from './spot-local';
import { spotSampleCap, type SpotSample } from './spot-samples';
import type { Metal } from '../shared/units';

const run = (n: number, from = 0, price = 1): SpotSample[] =>
  Array.from({ length: n }, (_, i) => ({ price: price + i / 100, time: from + i }));

let storage: MemoryStorage;
let factory: IDBFactory;

// Each test, and each restart within one, reads storage with an archive of its own.
let archive: SpotArchive = createSpotArchive();
const preloadSpotArchives = () => archive.preload();
const loadSpotSamples = (metal: Metal) => archive.load(metal);
const saveSpotSamples = (metal: Metal, list: SpotSample[]) => archive.save(metal, list);
const spotArchivesSaved = () => archive.saved();
const spotArchiveBackend = () => archive.backend();

function freshArchive(): void {
  archive.close();
  archive = createSpotArchive();
}

async function restart(): Promise<void> {
  freshArchive();
  await preloadSpotArchives();
}

beforeEach(() => {
  storage = useMemoryStorage();
  factory = new IDBFactory();
  vi.stubGlobal('indexedDB', factory);
});
afterEach(() => {
  vi.restoreAllMocks();
  freshArchive();
  vi.unstubAllGlobals();
});

describe('in IndexedDB', () => {
  it('keeps both archives across a restart, leaving local storage alone', async () => {
    await restart();
    expect(spotArchiveBackend()).toBe('indexeddb');
    expect(loadSpotSamples('gold')).toEqual([]);
    saveSpotSamples('gold', run(spotSampleCap, 0, 2000));
    saveSpotSamples('silver', run(3, 0, 25));
    await spotArchivesSaved();
    expect(storage.length).toBe(0);

    await restart();
    expect(loadSpotSamples('gold')).toHaveLength(spotSampleCap);
    expect(loadSpotSamples('gold')[5]).toEqual({ price: 2000.05, time: 5 });
    expect(loadSpotSamples('silver')).toEqual(run(3, 0, 25));
  });

  it('writes only the newest of several saves made while one is being written', async () => {
    await restart();
    for (let i = 1; i <= 5; i += 1) saveSpotSamples('gold', run(i));
    await spotArchivesSaved();
    await restart();
    expect(loadSpotSamples('gold')).toEqual(run(5));
  });

  it('moves an archive from local storage once, and removes it only after the write committed', async () => {
    const legacy = [...run(3, 100), { price: 0, time: 1 }, { price: 5, time: 9e15 }, 'junk'];
    storage.setItem('merovale-goldhist-v1', JSON.stringify(legacy));
    storage.setItem('merovale-silverhist-v1', '{"not":"a list"}');
    const putSeen: boolean[] = [];
    const realPut = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
      putSeen.push(storage.getItem('merovale-goldhist-v1') !== null);
      return realPut.apply(this, args);
    });
    await restart();
    expect(putSeen[0]).toBe(true);
    expect(loadSpotSamples('gold')).toEqual(run(3, 100));
    expect(storage.getItem('merovale-goldhist-v1')).toBeNull();
    expect(storage.getItem('merovale-silverhist-v1')).toBe('{"not":"a list"}');
    vi.restoreAllMocks();

    await restart();
    expect(loadSpotSamples('gold')).toEqual(run(3, 100));
  });

  it('moves with strict durability, and keeps the local copy when IndexedDB answers only after the time-out', async () => {
    storage.setItem('merovale-goldhist-v1', JSON.stringify(run(3)));
    const durability: string[] = [];
    const realTransaction = IDBDatabase.prototype.transaction;
    vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(function (this: IDBDatabase, ...args) {
      if (args[1] === 'readwrite') durability.push(args[2]?.durability ?? 'default');
      return realTransaction.apply(this, args);
    });
    // The time-out passes while the move's write is under way.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const realPut = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args) {
      const req = realPut.apply(this, args);
      vi.advanceTimersByTime(10_000);
      return req;
    });
    const closed = vi.spyOn(IDBDatabase.prototype, 'close');
    await restart();
    vi.useRealTimers();
    // The move goes on after the time-out; once it is over, its database is let go.
    await vi.waitFor(() => expect(closed).toHaveBeenCalledOnce(), { timeout: 5000 });
    expect(durability).toEqual(['strict']);
    expect(spotArchiveBackend()).toBe('local');
    expect(loadSpotSamples('gold')).toEqual(run(3));
    expect(storage.getItem('merovale-goldhist-v1')).not.toBeNull();
    vi.restoreAllMocks();

    await restart();
    expect(spotArchiveBackend()).toBe('indexeddb');
    expect(loadSpotSamples('gold')).toEqual(run(3));
    expect(storage.getItem('merovale-goldhist-v1')).toBeNull();
  });

  it('leaves a stored value with no readable sample as it is, and moves and removes an empty list', async () => {
    const deep = '['.repeat(2000) + ']'.repeat(2000);
    for (const text of ['"a string"', '42', deep, JSON.stringify(['junk', { price: 0, time: 1 }, null, [1, 2]])]) {
      storage.clear();
      storage.setItem('merovale-goldhist-v1', text);
      storage.setItem('merovale-silverhist-v1', '[]');
      await restart();
      expect(storage.getItem('merovale-goldhist-v1')).toBe(text);
      expect(storage.getItem('merovale-silverhist-v1')).toBeNull();
      expect(spotArchiveBackend()).toBe('indexeddb');
      expect(loadSpotSamples('gold')).toEqual([]);
      // The record goes on in IndexedDB beside it.
      saveSpotSamples('gold', run(2));
      await spotArchivesSaved();
      await restart();
      expect(loadSpotSamples('gold')).toEqual(run(2));
      expect(storage.getItem('merovale-goldhist-v1')).toBe(text);
      factory = new IDBFactory();
      vi.stubGlobal('indexedDB', factory);
    }
  });

  it('keeps the local copy when the move fails', async () => {
    storage.setItem('merovale-goldhist-v1', JSON.stringify(run(3)));
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await restart();
    expect(spotArchiveBackend()).toBe('local');
    expect(loadSpotSamples('gold')).toEqual(run(3));
    expect(storage.getItem('merovale-goldhist-v1')).not.toBeNull();
  });

  it('merges a local copy left beside the IndexedDB one, the IndexedDB sample winning', async () => {
    await restart();
    saveSpotSamples('gold', [{ price: 10, time: 1 }]);
    await spotArchivesSaved();
    storage.setItem(
      'merovale-goldhist-v1',
      JSON.stringify([
        { price: 99, time: 1 },
        { price: 20, time: 2 },
      ]),
    );
    await restart();
    expect(loadSpotSamples('gold')).toEqual([
      { price: 10, time: 1 },
      { price: 20, time: 2 },
    ]);
  });

  it('does not write again a list it read or saved', async () => {
    await restart();
    saveSpotSamples('gold', run(3));
    await spotArchivesSaved();
    await restart();
    const put = vi.spyOn(IDBObjectStore.prototype, 'put');
    saveSpotSamples('gold', loadSpotSamples('gold'));
    await spotArchivesSaved();
    expect(put).not.toHaveBeenCalled();
    saveSpotSamples('gold', [...loadSpotSamples('gold'), { price: 9, time: 9 }]);
    await spotArchivesSaved();
    expect(put.mock.calls.filter((call) => call[1] === 'gold')).toHaveLength(1);
  });

  it('hands the newest samples first, then the whole record, ignoring saves until it is read', async () => {
    await restart();
    saveSpotSamples('gold', run(1000, 0, 2000));
    saveSpotSamples('silver', run(3, 0, 25));
    await spotArchivesSaved();
    freshArchive();
    const reads = vi.spyOn(IDBObjectStore.prototype, 'get');
    await archive.preloadRecent();
    // The whole record waits for its holder's ask.
    expect(reads.mock.calls.map(([key]) => key)).toEqual(['gold-recent', 'silver-recent']);
    reads.mockRestore();
    expect(archive.partial()).toBe(true);
    expect(loadSpotSamples('gold')).toEqual(run(1000, 0, 2000).slice(-recentSampleCount));
    expect(loadSpotSamples('silver')).toEqual(run(3, 0, 25));
    // A save made from the newest samples alone would cut the record down to them.
    saveSpotSamples('gold', run(2));
    await preloadSpotArchives();
    expect(archive.partial()).toBe(false);
    expect(loadSpotSamples('gold')).toEqual(run(1000, 0, 2000));
    await spotArchivesSaved();
    await restart();
    expect(loadSpotSamples('gold')).toEqual(run(1000, 0, 2000));
  });

  it('never cuts the record down to the newest samples it handed out, whenever they are saved', async () => {
    await restart();
    saveSpotSamples('gold', run(1000));
    await spotArchivesSaved();
    freshArchive();
    await archive.preloadRecent();
    const tail = loadSpotSamples('gold');
    await preloadSpotArchives();
    const put = vi.spyOn(IDBObjectStore.prototype, 'put');
    // The holder's first save may come only now, still of what it was handed.
    saveSpotSamples('gold', tail);
    await spotArchivesSaved();
    expect(put).not.toHaveBeenCalled();
    saveSpotSamples('gold', [...tail, { price: 9, time: 5000 }]);
    await spotArchivesSaved();
    await restart();
    expect(loadSpotSamples('gold')).toEqual([...run(1000), { price: 9, time: 5000 }]);
  });

  it.each([
    ['an earlier version stored only the whole record', false],
    ['an archive still waits in local storage', true],
  ])('waits for the whole record when %s', async (_case, legacy) => {
    await restart();
    saveSpotSamples('gold', run(500));
    await spotArchivesSaved();
    const db = await new Promise<IDBDatabase>((resolve) => {
      const req = factory.open('merovale-spot-archive', 1);
      req.onsuccess = () => resolve(req.result);
    });
    if (!legacy) {
      const tx = db.transaction('archives', 'readwrite');
      tx.objectStore('archives').delete('gold-recent');
      await new Promise((resolve) => (tx.oncomplete = resolve));
    }
    db.close();
    if (legacy) storage.setItem('merovale-silverhist-v1', JSON.stringify(run(2, 0, 25)));
    freshArchive();
    await archive.preloadRecent();
    expect(archive.partial()).toBe(false);
    expect(loadSpotSamples('gold')).toEqual(run(500));
    expect(loadSpotSamples('silver')).toEqual(legacy ? run(2, 0, 25) : []);
  });

  it('asks a silent IndexedDB only once before falling back to local storage', async () => {
    storage.setItem('merovale-goldhist-v1', JSON.stringify(run(3)));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const open = vi.spyOn(factory, 'open').mockImplementation(() => ({}) as IDBOpenDBRequest);
    freshArchive();
    const started = archive.preloadRecent();
    await vi.advanceTimersByTimeAsync(10_000);
    await started;
    vi.useRealTimers();
    expect(open).toHaveBeenCalledTimes(1);
    expect(spotArchiveBackend()).toBe('local');
    expect(loadSpotSamples('gold')).toEqual(run(3));
  });

  it('ignores saves made before the archives were read', async () => {
    await restart();
    saveSpotSamples('gold', run(4));
    await spotArchivesSaved();
    freshArchive();
    saveSpotSamples('gold', []);
    await preloadSpotArchives();
    await spotArchivesSaved();
    expect(loadSpotSamples('gold')).toEqual(run(4));
  });

  it('drops damaged values in a stored record', () => {
    const packed = encodeSpotSamples([
      { price: 1, time: 1 },
      { price: Number.NaN, time: 2 },
      { price: 3, time: Number.POSITIVE_INFINITY },
      { price: 4, time: 4 },
    ]);
    expect(decodeSpotSamples({ v: 1, samples: packed })).toEqual([
      { price: 1, time: 1 },
      { price: 4, time: 4 },
    ]);
    expect(decodeSpotSamples({ v: 1, samples: [1, 2] })).toEqual([]);
    expect(decodeSpotSamples(null)).toEqual([]);
  });
});

describe('without IndexedDB', () => {
  beforeEach(() => {
    vi.stubGlobal('indexedDB', undefined);
  });

  it('keeps a bounded copy in local storage, so other data still fits', async () => {
    await restart();
    expect(spotArchiveBackend()).toBe('local');
    saveSpotSamples('gold', run(spotSampleCap));
    saveSpotSamples('silver', run(spotSampleCap));
    expect(loadSpotSamples('gold')).toHaveLength(spotSampleCap);
    const used = (storage.getItem('merovale-goldhist-v1') ?? '').length + (storage.getItem('merovale-silverhist-v1') ?? '').length;
    expect(used).toBeLessThan(2_000_000);
    await restart();
    expect(loadSpotSamples('silver')).toHaveLength(localFallbackSamples);
    expect(loadSpotSamples('silver').at(-1)).toEqual(run(spotSampleCap).at(-1));
  });

  it('keeps everything an earlier version stored there', async () => {
    storage.setItem('merovale-goldhist-v1', JSON.stringify(run(30_000)));
    await restart();
    saveSpotSamples('gold', [...loadSpotSamples('gold'), { price: 5, time: 40_000 }]);
    await restart();
    expect(loadSpotSamples('gold')).toHaveLength(30_000);
  });

  it('on a full quota stores the newer nine tenths, then gives up quietly', async () => {
    await restart();
    const list = run(100);
    const whole = JSON.stringify(list).length;
    storage.setQuota(whole - 1 + 'merovale-goldhist-v1'.length);
    saveSpotSamples('gold', list);
    expect(JSON.parse(storage.getItem('merovale-goldhist-v1') ?? '[]')).toEqual(list.slice(10));
    storage.setQuota(10);
    expect(() => saveSpotSamples('gold', run(100))).not.toThrow();
    expect(loadSpotSamples('gold')).toHaveLength(100);
  });
});

describe('the samples the AI read', () => {
  const list: SpotSample[] = [...run(300), { price: 5, time: 400, viaAi: true }, ...run(2, 500)];

  it.each([
    ['IndexedDB', 'indexeddb'],
    ['local storage', 'local'],
  ] as const)('stay marked across a restart in %s', async (_where, backend) => {
    if (backend === 'local') vi.stubGlobal('indexedDB', undefined);
    await restart();
    expect(spotArchiveBackend()).toBe(backend);
    saveSpotSamples('gold', list);
    await spotArchivesSaved();
    await restart();
    expect(loadSpotSamples('gold')).toEqual(list);
    expect(loadSpotSamples('gold').filter((s) => s.viaAi)).toEqual([{ price: 5, time: 400, viaAi: true }]);
  });

  it('stay marked among the newest samples handed first', async () => {
    await restart();
    saveSpotSamples('gold', list);
    await spotArchivesSaved();
    freshArchive();
    await archive.preloadRecent();
    expect(archive.partial()).toBe(true);
    expect(loadSpotSamples('gold')).toEqual(list.slice(-recentSampleCount));
  });
});
