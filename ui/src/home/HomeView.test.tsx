import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { buildActivityModel } from '../transfer/activity-model';
import type { TransferCardModel } from '../transfer/transfer-card-model';
import { cardModel } from '../transfer/transfer-fixtures';
import { DEFAULT_CHOICES } from '../main-window/session-settings';
import { availabilityOf, buildDockSet, orderedDocks } from './docks/dock-model';
import { HomeView, type HomeViewProps } from './HomeView';
import { createStagingList } from './staging/staging-list';

function card(state: TransferCardModel['state']): TransferCardModel {
  return cardModel({ state, destination: '/srv/a', activeFileName: null });
}

function setup(transfer: TransferCardModel | null) {
  const staging = createStagingList({
    describePaths: async (paths) =>
      paths.map((path) => ({ path, exists: true, isDir: false, size: 1 })),
    openDialog: async () => null,
  });
  const set = buildDockSet(['/srv/a', '/srv/b', '/srv/c'], [], [], []);
  const existence = new Map<string, boolean>();
  const props: HomeViewProps = {
    transfer,
    activity: buildActivityModel(
      {
        copyKey: 1,
        status: 'idle',
        files: [],
        telemetry: null,
        result: null,
        error: null,
        conflict: null,
        systemFilesSkipped: null,
      },
      [],
      [],
      null,
    ),
    canScan: true,
    transferActions: {
      onPause: vi.fn(),
      onResume: vi.fn(),
      onCancel: vi.fn(),
      onResolve: vi.fn(),
      onRetry: vi.fn(),
      onOpenFolder: vi.fn(),
      onCopyElsewhere: vi.fn(),
      onScan: vi.fn(),
      onPin: vi.fn(),
      onDismiss: vi.fn(),
    },
    staging,
    docks: {
      snapshot: { docks: set, ordered: orderedDocks(set), history: [], pinned: [], existence },
      availability: (dock) => availabilityOf(dock, existence, 0),
      pin: vi.fn(),
      unpin: vi.fn(),
    },
    options: DEFAULT_CHOICES,
    onOptionsChange: vi.fn(),
    onCopyTo: vi.fn(),
    onOpenPath: vi.fn(),
    onPickDestination: vi.fn(),
    onShowHistory: vi.fn(),
    queue: {
      model: { revision: 0, error: null, items: [] },
      onReorder: vi.fn(),
      onRemove: vi.fn(),
    },
  };
  render(<HomeView {...props} />);
  return { props, staging };
}

describe('HomeView', () => {
  it('gives a stopped copy\'s card and its "Needs you" block way to newly staged files', async () => {
    const { staging } = setup(card('error'));
    expect(screen.getByText('Needs you')).toBeInTheDocument();
    await act(() => staging.add(['/home/ana/a.txt']));
    expect(screen.getByRole('region', { name: 'Files to copy' })).toBeInTheDocument();
    expect(screen.queryByText('Needs you')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });

  it('during a running copy opens a clicked dock and ignores its number key', async () => {
    const { props, staging } = setup({ ...card('running'), operation: 'link' });
    await act(() => staging.add(['/home/ana/a.txt']));
    fireEvent.keyDown(window, { key: '3' });
    fireEvent.click(screen.getByRole('button', { name: 'Open b, Not used yet' }));
    expect(props.onCopyTo).not.toHaveBeenCalled();
    expect(props.onOpenPath).toHaveBeenCalledWith('/srv/b');
  });

  it('copies the staged files to the dock of a number key when idle', async () => {
    const { props, staging } = setup(null);
    await act(() => staging.add(['/home/ana/a.txt']));
    fireEvent.keyDown(window, { key: '3' });
    expect(props.onCopyTo).toHaveBeenCalledWith('/srv/c');
  });

  it('pauses and resumes with Space, unless a button has the focus', () => {
    const { props } = setup({ ...card('running'), operation: 'link' });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Cancel copy' }), { key: ' ' });
    expect(props.transferActions.onPause).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: ' ' });
    expect(props.transferActions.onPause).toHaveBeenCalledTimes(1);
  });
});
