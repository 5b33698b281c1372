import { afterEach, describe, expect, it } from 'vitest';
import { skipReasonLines } from './copy-summary-texts';
import { groupByDay, hasFullSourcePaths, outcomeLabel, outcomeTone } from './history-display';

describe('outcome words and tone', () => {
  it.each([
    ['copied', 'copied', 0, 'copied', 'success'],
    ['copied with skips', 'copied', 3, '7 copied, 3 skipped', 'caution'],
    ['without an outcome, as copied', undefined, 0, 'copied', 'success'],
    ['without an outcome, with skips', undefined, 3, '7 copied, 3 skipped', 'caution'],
    ['stopped', 'error', 3, 'stopped', 'critical'],
    ['cancelled', 'cancelled', 3, 'cancelled', 'neutral'],
  ] as const)('%s', (_name, outcome, skipped, label, tone) => {
    const entry = { outcome, filesCopied: 7, filesSkipped: skipped };
    expect(outcomeLabel(entry)).toBe(label);
    expect(outcomeTone(entry)).toBe(tone);
  });
});

describe('groupByDay', () => {
  const at = (y: number, m: number, d: number, h: number, min: number) =>
    new Date(y, m - 1, d, h, min).getTime() / 1000;

  it('puts an entry from 23:59 of the day before under "Yesterday" just after midnight', () => {
    const now = new Date(2024, 4, 10, 0, 1).getTime();
    const groups = groupByDay(
      [{ timestamp: at(2024, 5, 9, 23, 59) }, { timestamp: at(2024, 5, 10, 0, 0) }],
      now,
    );
    expect(groups.map((group) => [group.label, group.entries.length])).toEqual([
      ['Today', 1],
      ['Yesterday', 1],
    ]);
  });

  it('keeps an entry whose time no date can hold, apart from the days it can name', () => {
    const now = new Date(2024, 4, 10, 12, 0).getTime();
    const groups = groupByDay([{ timestamp: at(2024, 5, 10, 9, 0) }, { timestamp: 1e13 }], now);
    expect(groups.map((group) => group.entries.length)).toEqual([1, 1]);
    expect(groups[0]?.label).not.toMatch(/Today|Yesterday/);
    expect(groups[1]?.label).toBe('Today');
  });

  it('sorts newest first and dates older days in the locale', () => {
    const now = new Date(2024, 4, 10, 12, 0).getTime();
    const older = at(2024, 5, 1, 9, 0);
    const groups = groupByDay([{ timestamp: older }, { timestamp: at(2024, 5, 10, 9, 0) }], now);
    expect(groups[0]?.label).toBe('Today');
    expect(groups[1]?.label).toBe(
      new Date(older * 1000).toLocaleDateString(undefined, {
        weekday: 'short',
        day: 'numeric',
        month: 'short',
      }),
    );
  });
});

describe('groupByDay across a change of the clocks', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['after the clocks went forward (a 23-hour day)', [2024, 3, 31], [2024, 4, 1]],
    ['after the clocks went back (a 25-hour day)', [2024, 10, 27], [2024, 10, 28]],
  ] as const)('counts calendar days %s', (_name, [y1, m1, d1], [y2, m2, d2]) => {
    process.env.TZ = 'Europe/Berlin';
    const now = new Date(y2, m2 - 1, d2, 0, 30).getTime();
    const entries = [
      { timestamp: new Date(y1, m1 - 1, d1, 0, 30).getTime() / 1000 },
      { timestamp: new Date(y1, m1 - 1, d1, 23, 30).getTime() / 1000 },
      { timestamp: new Date(y1, m1 - 1, d1 - 1, 23, 30).getTime() / 1000 },
    ];
    expect(groupByDay(entries, now).map((g) => [g.label, g.entries.length])).toEqual([
      ['Yesterday', 2],
      [expect.not.stringMatching(/Yesterday|Today/), 1],
    ]);
  });
});

describe('hasFullSourcePaths', () => {
  it.each([
    [['/home/ana/Photos'], true],
    [['Photos', 'report.pdf'], false],
    [['Photos', '/media/usb/a.txt'], true],
    [[], false],
  ])('%j: %s', (sources, expected) => {
    expect(hasFullSourcePaths({ sources })).toBe(expected);
  });
});

describe('skipReasonLines', () => {
  it.each([
    ['no skips', { userConflict: 0, macSystemFiles: 0, other: 0 }, []],
    [
      'system count unavailable, then conflicts',
      { userConflict: 2, macSystemFiles: null, other: 0 },
      ['Mac system files skipped · count unavailable', '2 skipped by your conflict choice'],
    ],
    [
      'one system file',
      { userConflict: 0, macSystemFiles: 1, other: 0 },
      ['Skipped 1 Mac system file'],
    ],
    [
      'many of each',
      { userConflict: 1204, macSystemFiles: 3, other: 2 },
      [
        'Skipped 3 Mac system files',
        '1,204 skipped by your conflict choice',
        '2 skipped for other reasons',
      ],
    ],
  ])('%s', (_name, reasons, lines) => {
    expect(skipReasonLines(reasons)).toEqual(lines);
  });
});
