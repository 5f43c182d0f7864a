import { describe, expect, it, vi } from 'vitest';
import { spotSampleCap, type SpotSample } from '../domain/spot-samples';
import { importTooLarge, maxImportBytes, readSpotImport, spotRecordStats } from './spot-record';

const t0 = Date.UTC(2024, 2, 5, 14, 7, 9, 123);
const samples = (n: number, from = t0, step = 300_000): SpotSample[] =>
  Array.from({ length: n }, (_, i) => ({ price: 2000 + i, time: from + i * step }));
const csvOf = (rows: string[]) => new Blob([['Time,Metal,USD per oz', ...rows].join('\n')]);
const iso = (ms: number) => new Date(ms).toISOString();

describe('spotRecordStats', () => {
  it.each([
    { gold: [], silver: [], text: 'Gold none yet · Silver none yet' },
    { gold: samples(1234), silver: [], text: 'Gold 1,234 since 05/03/2024 · Silver none yet' },
    // The oldest sample decides, wherever it sits.
    {
      gold: [
        { price: 1, time: t0 },
        { price: 1, time: Date.UTC(2023, 11, 31, 12) },
      ],
      silver: samples(2),
      text: 'Gold 2 since 31/12/2023 · Silver 2 since 05/03/2024',
    },
  ])('$text', ({ gold, silver, text }) => {
    expect(spotRecordStats({ gold, silver })).toBe(text);
  });
});

describe('readSpotImport', () => {
  const current = { gold: samples(3), silver: [] };

  it.each([
    {
      what: 'new rows of both metals',
      file: csvOf([`${iso(t0 + 10 * 300_000)},Gold,2100`, `${iso(t0)},Silver,25`, `${iso(t0 + 1)},Silver,25.5`]),
      notice: 'Merged in 1 new gold + 2 new silver samples',
    },
    {
      what: 'rows already recorded',
      file: csvOf([`${iso(t0)},Gold,1`, `${iso(t0 + 300_000)},Gold,1`]),
      notice: 'Merged in 0 new gold + 0 new silver samples (rest already present)',
    },
    {
      what: 'a time twice in the file counts once',
      file: csvOf([`${iso(t0 + 5)},Gold,1`, `${iso(t0 + 5)},Gold,2`]),
      notice: 'Merged in 1 new gold + 0 new silver samples (rest already present)',
    },
  ])('$what', async ({ file, notice }) => {
    const result = await readSpotImport(file, current);
    expect(result.notice).toBe(notice);
    expect(result.rows).not.toBeNull();
  });

  it('counts only what survives the cap of a full record', async () => {
    const full = { gold: samples(spotSampleCap, t0, 1000), silver: [] };
    const older = [1, 2, 3].map((i) => `${iso(t0 - i * 1000)},Gold,1`);
    const newer = [1, 2].map((i) => `${iso(t0 + spotSampleCap * 1000 + i)},Gold,1`);
    const recorded = `${iso(t0)},Gold,1`;
    expect((await readSpotImport(csvOf(older), full)).notice).toBe(
      'Merged in 0 new gold + 0 new silver samples (3 older samples left out — each metal keeps its newest 100,000)',
    );
    expect((await readSpotImport(csvOf([...older, ...newer]), full)).notice).toBe(
      'Merged in 2 new gold + 0 new silver samples (3 older samples left out — each metal keeps its newest 100,000)',
    );
    // One older row twice counts once; a row already recorded is still "present".
    expect((await readSpotImport(csvOf([older[0], older[0], recorded, ...newer]), full)).notice).toBe(
      'Merged in 2 new gold + 0 new silver samples (1 older sample left out — each metal keeps its newest 100,000; rest already present)',
    );
  });

  it.each([
    { what: 'a header-only file', file: csvOf([]), notice: 'No spot-history rows found — expected Time,Metal,USD per oz' },
    { what: 'junk', file: new Blob(['\u0000\u0001,,\n<html>']), notice: 'No spot-history rows found — expected Time,Metal,USD per oz' },
    {
      what: 'a file that cannot be read',
      file: { size: 10, text: () => Promise.reject(new DOMException('gone', 'NotReadableError')) } as unknown as Blob,
      notice: 'Could not read the file',
    },
  ])('$what changes nothing', async ({ file, notice }) => {
    expect(await readSpotImport(file, current)).toEqual({ notice, rows: null });
  });

  it('refuses a file over 50 MB before reading it', async () => {
    const text = vi.fn(() => Promise.resolve(''));
    const huge = { size: maxImportBytes + 1, text } as unknown as Blob;
    expect(await readSpotImport(huge, current)).toEqual({ notice: importTooLarge, rows: null });
    expect(text).not.toHaveBeenCalled();
    const atLimit = { size: maxImportBytes, text } as unknown as Blob;
    await readSpotImport(atLimit, current);
    expect(text).toHaveBeenCalledTimes(1);
  });
});
