import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import { createCopyQueue } from './copy-queue';
import { hostTransferBridge } from './transfer-bridge';
import { complete } from './transfer-fixtures';
import { useQueueSnapshot, useTransferSession } from './transfer-hooks';
import { createTransferSession } from './transfer-session';

describe('the React bindings', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('redraw the session on engine events', () => {
    const fake = installFakeHost('main');
    const session = createTransferSession(hostTransferBridge);
    const { result } = renderHook(() => useTransferSession(session));
    expect(result.current.status).toBe('idle');
    act(() => fake.raise('transfer-complete', complete()));
    expect(result.current.status).toBe('complete');
  });

  it('redraw the queue panel on every change', () => {
    const queue = createCopyQueue();
    const { result } = renderHook(() => useQueueSnapshot(queue));
    act(() => {
      queue.enqueue({
        files: ['/a'],
        destination: null,
        source: null,
        options: { symlinkMode: false, privacyGuard: false },
        knownBytes: null,
      });
    });
    expect(result.current.items).toHaveLength(1);
  });
});
