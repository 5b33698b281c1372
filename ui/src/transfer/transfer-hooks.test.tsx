import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../tests/support/fake-host';
import type { ActivityInputs } from './activity-model';
import { createConflictController, type ConflictInputs } from './conflict-controller';
import { createCopyQueue } from './copy-queue';
import { createOutcomeStream } from './outcome-stream';
import { hostTransferBridge } from './transfer-bridge';
import { complete, conflictOn, plannedFiles, started } from './transfer-fixtures';
import {
  useActivityModel,
  useConflictController,
  useQueueSnapshot,
  useTransferSession,
} from './transfer-hooks';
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

  it('redraw the activity once outcomes are merged', () => {
    const fake = installFakeHost('main');
    const stream = createOutcomeStream(hostTransferBridge);
    const inputs: ActivityInputs = {
      copyKey: 1,
      status: 'running',
      files: plannedFiles(3),
      telemetry: null,
      result: null,
      error: null,
      conflict: null,
      systemFilesSkipped: 0,
    };
    const { result } = renderHook(() => useActivityModel(stream, inputs));
    act(() => {
      fake.raise('transfer-started', started({ transferId: '7' }));
      fake.raise('transfer-file-outcomes', {
        transferId: '7',
        outcomes: [{ fileIndex: 0, name: 'docs/file-0.txt', status: 'copied' }],
      });
    });
    expect(result.current.counts.copied).toBe(0);
    act(() => vi.advanceTimersByTime(250));
    expect(result.current).toMatchObject({ transferId: '7', counts: { copied: 1 } });
  });

  it('answer a conflict by policy after the render and redraw the count', () => {
    const controller = createConflictController();
    const resolve = vi.fn(async () => null);
    const inputs: ConflictInputs = { conflict: conflictOn(0), policy: 'skip', resolve, copyKey: 1 };
    const { result } = renderHook(() => useConflictController(controller, inputs));
    expect(resolve).toHaveBeenCalledExactlyOnceWith('7', '1', 'skip');
    expect(result.current).toMatchObject({ skipped: 1, shown: null, pending: true });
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
