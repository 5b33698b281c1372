import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import type { ActivityInputs } from './activity-model';
import { createOutcomeStream } from './outcome-stream';
import { hostTransferBridge } from './transfer-bridge';
import type { FileOutcome } from './transfer-events';
import { plannedFiles, progress, started } from './transfer-fixtures';

const copied = (fileIndex: number): FileOutcome => ({
  fileIndex,
  name: `docs/file-${fileIndex}.txt`,
  status: 'copied',
});

const inputs = (change: Partial<ActivityInputs> = {}): ActivityInputs => ({
  copyKey: 1,
  status: 'running',
  files: plannedFiles(10),
  telemetry: null,
  result: null,
  error: null,
  conflict: null,
  systemFilesSkipped: 0,
  ...change,
});

function hostedStream() {
  const fake = installFakeHost('main');
  const stream = createOutcomeStream(hostTransferBridge);
  const batch = (transferId: string, ...indexes: number[]) =>
    fake.raise('transfer-file-outcomes', { transferId, outcomes: indexes.map(copied) });
  return { fake, stream, batch };
}

const listed = (outcomes: readonly FileOutcome[]) => outcomes.map((outcome) => outcome.fileIndex);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the outcome stream', () => {
  it('merges the batches of 250 ms once', () => {
    const { fake, stream, batch } = hostedStream();
    stream.update(inputs());
    fake.raise('transfer-started', started({ transferId: '7' }));
    const merges = vi.fn();
    stream.subscribe(merges);

    batch('7', 0, 1);
    vi.advanceTimersByTime(100);
    batch('7', 2);
    vi.advanceTimersByTime(100);
    batch('7', 3, 4);
    expect(listed(stream.update(inputs()).outcomes)).toEqual([]);
    vi.advanceTimersByTime(50);

    expect(merges).toHaveBeenCalledTimes(1);
    expect(listed(stream.update(inputs()).outcomes)).toEqual([0, 1, 2, 3, 4]);
    batch('7', 5);
    vi.advanceTimersByTime(250);
    expect(merges).toHaveBeenCalledTimes(2);
    expect(stream.update(inputs()).counts.copied).toBe(6);
  });

  it('ignores batches of another copy than the last started one', () => {
    const { fake, stream, batch } = hostedStream();
    stream.update(inputs());
    batch('7', 0);
    fake.raise('transfer-started', started({ transferId: '8' }));
    batch('7', 1);
    batch('8', 2);
    vi.advanceTimersByTime(250);
    expect(listed(stream.update(inputs()).outcomes)).toEqual([2]);
  });

  it('counts the buffered outcomes at once when the copy has ended', () => {
    const { fake, stream, batch } = hostedStream();
    stream.update(inputs());
    fake.raise('transfer-started', started({ transferId: '7' }));
    batch('7', 0, 1, 2);
    expect(stream.update(inputs()).counts.copied).toBe(0);
    const ended = stream.update(inputs({ status: 'complete' }));
    expect(ended.counts.copied).toBe(3);
    expect(stream.update(inputs({ status: 'complete' })).outcomes).toBe(ended.outcomes);
    vi.advanceTimersByTime(250);
    expect(listed(stream.update(inputs({ status: 'complete' })).outcomes)).toEqual([0, 1, 2]);
  });

  it('starts over for a new copy, keeping the transfer id', () => {
    const { fake, stream, batch } = hostedStream();
    stream.update(inputs());
    fake.raise('transfer-started', started({ transferId: '7' }));
    stream.update(inputs({ telemetry: progress({ bytesCopied: 10, speedMbps: 30 }) }));
    batch('7', 0);
    vi.advanceTimersByTime(250);
    batch('7', 1);

    const next = stream.update(inputs({ copyKey: 2 }));
    expect(next).toMatchObject({ outcomes: [], samples: [], peakMBps: null, transferId: '7' });
    vi.advanceTimersByTime(250);
    expect(stream.update(inputs({ copyKey: 2 })).outcomes).toEqual([]);

    // The highest bytes seen starts from 0 again: a first progress of 5 bytes is a sample.
    const sampled = stream.update(inputs({ copyKey: 2, telemetry: progress({ bytesCopied: 5 }) }));
    expect(sampled.samples).toHaveLength(1);
  });

  it('adds one speed sample per progress and keeps the peak', () => {
    const { stream } = hostedStream();
    const first = progress({ bytesCopied: 100, speedMbps: 20, activeElapsedSecs: 1 });
    stream.update(inputs({ telemetry: first }));
    stream.update(inputs({ telemetry: first }));
    const second = progress({ bytesCopied: 200, speedMbps: 10, activeElapsedSecs: 2 });
    const model = stream.update(inputs({ telemetry: second }));
    expect(model.samples.map((sample) => sample.elapsedMs)).toEqual([1000, 2000]);
    expect(model.peakMBps).toBe(20);
  });

  it.each([
    ['a decimal id', '42', '42'],
    ['an id with a leading zero', '042', null],
    ['an empty id', '', null],
  ])('passes on %s checked', (_name, id, expected) => {
    const { fake, stream } = hostedStream();
    fake.raise('transfer-started', started({ transferId: id }));
    expect(stream.update(inputs()).transferId).toBe(expected);
  });

  it('keeps no transfer id before the first start', () => {
    const { stream } = hostedStream();
    expect(stream.update(inputs()).transferId).toBeNull();
  });
});

describe('the connection', () => {
  it('is in place once both subscriptions are', () => {
    const { stream } = hostedStream();
    expect(stream.update(inputs()).connection).toBe('connected');
  });

  it('is unavailable outside the desktop window', () => {
    const stream = createOutcomeStream(hostTransferBridge);
    expect(stream.update(inputs()).connection).toBe('unavailable');
  });

  it('is unavailable when a subscription fails, and lets go of the other', () => {
    const fake = installFakeHost('main');
    const stops: string[] = [];
    fake.host.listen.mockImplementation((event: string) => {
      if (event === 'transfer-file-outcomes') throw new Error('bus closed');
      return () => void stops.push(event);
    });
    const stream = createOutcomeStream(hostTransferBridge);
    expect(stream.update(inputs()).connection).toBe('unavailable');
    expect(stops).toEqual(['transfer-started']);
  });

  it('stops listening and merging when disposed', () => {
    const { fake, stream, batch } = hostedStream();
    stream.update(inputs());
    fake.raise('transfer-started', started({ transferId: '7' }));
    batch('7', 0);
    const merges = vi.fn();
    stream.subscribe(merges);
    stream.dispose();
    vi.advanceTimersByTime(250);
    fake.raise('transfer-started', started({ transferId: '8' }));
    expect(merges).not.toHaveBeenCalled();
    expect(stream.update(inputs()).transferId).toBe('7');
  });
});
