import { describe, expect, it } from 'vitest';
import { historyEntryTime } from './history-entry-texts';

describe('historyEntryTime', () => {
  const at = (h: number, m: number) => new Date(2024, 4, 15, h, m).getTime() / 1000;
  // The formatter is made once and shared; each time still reads as the date's own local text.
  it.each([at(0, 5), at(9, 30), at(12, 0), at(23, 59)])('%d reads as its local time', (secs) => {
    const expected = new Date(secs * 1000).toLocaleTimeString(undefined, {
      hour: '2-digit',
      minute: '2-digit',
    });
    expect(historyEntryTime(secs)).toBe(expected);
  });

  it('an unreadable time reads as such instead of failing the view', () => {
    expect(historyEntryTime(NaN)).toBe('Invalid Date');
  });
});
