import { describe, expect, it, vi } from 'vitest';
import {
  BATCH_GONE,
  createCopyQueue,
  DESTINATION_CHOSEN_LATER,
  QUEUE_CHANGED,
  type QueuedBatch,
} from './copy-queue';

const batch = (change: Partial<QueuedBatch> = {}): Omit<QueuedBatch, 'requestId'> => ({
  files: ['/home/u/a.jpg'],
  destination: '/media/usb',
  source: null,
  options: { symlinkMode: false, privacyGuard: true },
  knownBytes: 2048,
  ...change,
});

/** A queue holding `count` batches, each going to /dest/{its number}. */
function queueOf(count: number) {
  const queue = createCopyQueue();
  for (let i = 1; i <= count; i += 1) queue.enqueue(batch({ destination: `/dest/${i}` }));
  return queue;
}

const ids = (queue: ReturnType<typeof createCopyQueue>) =>
  queue.getSnapshot().items.map((item) => item.requestId);

describe('the copy queue', () => {
  it('numbers batches from 1 and raises the revision with each change', () => {
    const queue = queueOf(2);
    expect(queue.getSnapshot()).toMatchObject({ revision: 2, error: null });
    expect(ids(queue)).toEqual(['1', '2']);
    expect(queue.takeNext()).toMatchObject({ requestId: '1', destination: '/dest/1' });
    expect(queue.getSnapshot().revision).toBe(3);
    expect(queue.enqueue(batch())).toBe('3');
  });

  it('never reuses a number once its batch has left', () => {
    const queue = queueOf(1);
    queue.takeNext();
    expect(queue.enqueue(batch())).toBe('2');
  });

  it('keeps its own copies of the files and options', () => {
    const queue = createCopyQueue();
    const given = batch();
    queue.enqueue(given);
    given.files.push('/home/u/b.jpg');
    given.options.privacyGuard = false;
    expect(queue.takeNext()).toMatchObject({
      files: ['/home/u/a.jpg'],
      options: { privacyGuard: true },
    });
  });

  it('answers nothing and changes nothing when empty', () => {
    const queue = createCopyQueue();
    const listener = vi.fn();
    queue.subscribe(listener);
    expect(queue.takeNext()).toBeNull();
    expect(queue.getSnapshot().revision).toBe(0);
    expect(listener).not.toHaveBeenCalled();
  });

  it('shows what the panel needs', () => {
    const queue = createCopyQueue();
    queue.enqueue(batch({ files: ['/a', '/b', '/c'] }));
    queue.enqueue(batch({ destination: null, knownBytes: null }));
    expect(queue.getSnapshot().items).toEqual([
      {
        requestId: '1',
        selectionCount: 3,
        knownBytes: 2048,
        sizeUnknown: false,
        destination: '/media/usb',
        position: 0,
      },
      {
        requestId: '2',
        selectionCount: 1,
        knownBytes: null,
        sizeUnknown: true,
        destination: DESTINATION_CHOSEN_LATER,
        position: 1,
      },
    ]);
  });
});

describe('reorder', () => {
  it('applies an order made from the current revision', () => {
    const queue = queueOf(2);
    queue.reorder(['2', '1'], 2);
    expect(ids(queue)).toEqual(['2', '1']);
    expect(queue.getSnapshot()).toMatchObject({ revision: 3, error: null });
    expect(queue.takeNext()?.destination).toBe('/dest/2');
  });

  it.each([
    ['an older revision', ['2', '1'], 1],
    ['an id twice', ['1', '1'], 2],
    ['an id missing', ['2'], 2],
    ['an unknown id', ['2', '9'], 2],
    ['an id too many', ['2', '1', '3'], 2],
  ])('refuses %s and moves nothing', (_name, order, revision) => {
    const queue = queueOf(2);
    queue.reorder(order, revision);
    expect(ids(queue)).toEqual(['1', '2']);
    expect(queue.getSnapshot()).toMatchObject({ revision: 2, error: QUEUE_CHANGED });
  });

  it('clears a refusal at the next change that succeeds', () => {
    const queue = queueOf(2);
    queue.reorder(['1'], 2);
    queue.reorder(['2', '1'], 2);
    expect(queue.getSnapshot().error).toBeNull();
  });
});

describe('remove', () => {
  it('removes a batch seen at the current revision', () => {
    const queue = queueOf(3);
    queue.remove('2', 3);
    expect(ids(queue)).toEqual(['1', '3']);
    expect(queue.getSnapshot()).toMatchObject({ revision: 4, error: null });
  });

  it.each([
    ['a batch that already left, at a stale revision', '1', 1, BATCH_GONE],
    ['a batch that already left, at the current revision', '1', 3, BATCH_GONE],
    ['a batch still waiting, at a stale revision', '2', 2, QUEUE_CHANGED],
  ])('refuses %s', (_name, requestId, revision, error) => {
    const queue = queueOf(2);
    queue.takeNext();
    queue.remove(requestId, revision);
    expect(ids(queue)).toEqual(['2']);
    expect(queue.getSnapshot()).toMatchObject({ revision: 3, error });
  });
});
