import { describe, expect, it, vi } from 'vitest';
import { createCopyQueue, type QueuedBatch } from './copy-queue';
import { drainCopyQueue, type DrainCollaborators } from './queue-drain';

function harness(change: Partial<DrainCollaborators> = {}) {
  const queue = createCopyQueue();
  const collaborators = {
    queue,
    startCopy: vi.fn(),
    showHome: vi.fn(),
    showToast: vi.fn(),
    readRoutingRules: vi.fn(async () => [{ extension: 'jpg', destination: '/m/Photos' }]),
    showQuickRoute: vi.fn(async () => null),
    stageFiles: vi.fn(),
    showMainWindow: vi.fn(async () => null),
    ...change,
  } satisfies DrainCollaborators;
  const enqueue = (batch: Partial<QueuedBatch>) =>
    queue.enqueue({
      files: ['/d/a.jpg', '/d/b.jpg'],
      destination: '/media/usb',
      source: null,
      options: { symlinkMode: false, privacyGuard: false },
      knownBytes: null,
      ...batch,
    });
  return { queue, collaborators, enqueue, drain: () => drainCopyQueue(collaborators) };
}

describe('draining the queue', () => {
  it('starts one batch per ending, the others waiting', async () => {
    const { queue, collaborators, enqueue, drain } = harness();
    enqueue({ destination: '/m/1' });
    enqueue({ destination: '/m/2' });
    enqueue({ destination: '/m/3' });
    await drain();
    expect(collaborators.startCopy).toHaveBeenCalledTimes(1);
    expect(collaborators.startCopy).toHaveBeenCalledWith('/m/1', ['/d/a.jpg', '/d/b.jpg'], {
      symlinkMode: false,
      privacyGuard: false,
    });
    expect(queue.getSnapshot().items.map((item) => item.destination)).toEqual(['/m/2', '/m/3']);
    expect(collaborators.showHome).toHaveBeenCalled();
  });

  it.each<[string, Partial<QueuedBatch>, string, string]>([
    ['a plain copy', {}, 'Queued copy started', '2 files → "/media/usb"'],
    ['one file', { files: ['/d/a.jpg'] }, 'Queued copy started', '1 file → "/media/usb"'],
    [
      'Verified Delivery',
      { options: { symlinkMode: false, privacyGuard: false, verifiedDelivery: true } },
      'Queued copy requested',
      '2 files → "/media/usb"',
    ],
    [
      'a saved workflow',
      { options: { symlinkMode: false, privacyGuard: false, workflowId: '17-0' } },
      'Queued copy requested',
      '2 files → "/media/usb"',
    ],
    [
      'many files',
      { files: Array.from({ length: 1204 }, (_, i) => `/d/${i}.jpg`) },
      'Queued copy started',
      '1,204 files → "/media/usb"',
    ],
  ])('announces %s', async (_name, batch, title, description) => {
    const { collaborators, enqueue, drain } = harness();
    enqueue(batch);
    await drain();
    expect(collaborators.showToast).toHaveBeenCalledWith({ title, description });
  });

  it('does nothing for an empty queue and drops a batch without files', async () => {
    const { queue, collaborators, enqueue, drain } = harness();
    await drain();
    enqueue({ files: [] });
    await drain();
    expect(queue.getSnapshot().items).toEqual([]);
    expect(collaborators.startCopy).not.toHaveBeenCalled();
    expect(collaborators.readRoutingRules).not.toHaveBeenCalled();
  });

  it('routes a batch without a destination by the stored rules', async () => {
    const { collaborators, enqueue, drain } = harness();
    enqueue({ destination: null });
    await drain();
    expect(collaborators.startCopy).toHaveBeenCalledWith(
      '/m/Photos',
      ['/d/a.jpg', '/d/b.jpg'],
      expect.anything(),
    );
    expect(collaborators.showToast).toHaveBeenCalledWith({
      title: 'Queued copy started',
      description: '2 files → "/m/Photos"',
    });
  });

  it.each<[string, Partial<DrainCollaborators>]>([
    ['no rule takes it', { readRoutingRules: async () => [] }],
    [
      'the settings cannot be read',
      { readRoutingRules: async () => Promise.reject('no settings') },
    ],
  ])('asks the quick route for a destination when %s', async (_name, change) => {
    const { collaborators, enqueue, drain } = harness(change);
    enqueue({ destination: null, source: 'hotkey' });
    enqueue({ destination: null });
    await drain();
    expect(collaborators.showQuickRoute).toHaveBeenCalledWith(['/d/a.jpg', '/d/b.jpg'], 'hotkey');
    await drain();
    expect(collaborators.showQuickRoute).toHaveBeenLastCalledWith(
      ['/d/a.jpg', '/d/b.jpg'],
      'context_menu',
    );
    expect(collaborators.startCopy).not.toHaveBeenCalled();
  });

  it('keeps the files on Home when the quick route cannot be shown', async () => {
    const { collaborators, enqueue, drain } = harness({
      readRoutingRules: async () => [],
      showQuickRoute: async () => Promise.reject('The quick-route window is gone'),
      showMainWindow: async () => Promise.reject('hidden'),
    });
    enqueue({ destination: null });
    await drain();
    expect(collaborators.stageFiles).toHaveBeenCalledWith(['/d/a.jpg', '/d/b.jpg']);
    expect(collaborators.showHome).toHaveBeenCalled();
  });
});
