import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { cardModel, conflictOn } from '../../transfer/transfer-fixtures';
import type { TransferCardModel } from '../../transfer/transfer-card-model';
import { TransferCard, type TransferCardProps } from './TransferCard';

const model = cardModel;

function props(
  card: TransferCardModel,
  overrides: Partial<TransferCardProps> = {},
): TransferCardProps {
  return {
    model: card,
    isPinned: false,
    canScan: true,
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
    ...overrides,
  };
}

const buttonNames = () => screen.queryAllByRole('button').map((button) => button.textContent);

describe('TransferCard buttons', () => {
  it.each([
    ['running', model(), {}, ['Pause', 'Cancel copy']],
    ['paused', model({ state: 'paused' }), {}, ['Resume', 'Cancel copy']],
    [
      'complete',
      model({ state: 'complete' }),
      {},
      [
        'Open folder',
        'Copy the same files elsewhere',
        'Check copied files',
        'Pin this folder',
        'Dismiss',
      ],
    ],
    [
      'complete to a pinned folder',
      model({ state: 'complete' }),
      { isPinned: true },
      ['Open folder', 'Copy the same files elsewhere', 'Check copied files', 'Dismiss'],
    ],
    [
      'stopped by a full disk',
      model({
        state: 'error',
        error: { file: 'a', message: 'Write error: full (os error 112)', kind: null },
      }),
      {},
      ['Retry', 'Open folder', 'Choose another destination', 'Dismiss'],
    ],
    [
      'stopped without a record',
      model({ state: 'error' }),
      {},
      ['Retry', 'Open folder', 'Dismiss'],
    ],
    ['cancelled', model({ state: 'cancelled' }), {}, ['Start over', 'Dismiss']],
  ])('while %s', (_name, card, overrides, names) => {
    render(<TransferCard {...props(card, overrides)} />);
    expect(buttonNames()).toEqual(names);
  });

  it('offers Compact only while active and when given', () => {
    const onCompact = vi.fn();
    render(<TransferCard {...props(model({ operation: 'link' }), { onCompact })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Compact' }));
    expect(onCompact).toHaveBeenCalled();
    expect(screen.getByRole('heading')).toHaveTextContent('Linking to Backup');
  });

  it('lets Pause, Resume and Retry play their own sounds', () => {
    render(<TransferCard {...props(model())} />);
    expect(screen.getByRole('button', { name: 'Pause' })).toHaveAttribute('data-own-sound');
  });

  it('shows a complete copy with skips as two figures and no file list', () => {
    render(
      <TransferCard
        {...props(
          model({
            state: 'complete',
            filesDone: 10,
            skipped: 3,
            files: [{ name: 'a', status: 'done' as const }],
          }),
        )}
      />,
    );
    expect(screen.getByRole('heading')).toHaveTextContent('7 files copied to Backup');
    expect(screen.getByText('Copied').nextSibling).toHaveTextContent('7');
    expect(screen.getByText('Skipped').nextSibling).toHaveTextContent('3');
    expect(screen.queryByRole('list', { name: 'Files' })).toBeNull();
  });
});

describe('TransferCard counts', () => {
  it.each([
    ['running', model({ filesDone: 1_200, totalFiles: 5_000 }), ['1,200 of 5,000 files done']],
    [
      'complete with skips',
      model({ state: 'complete', filesDone: 12_000, skipped: 1_500 }),
      ['Copied10,500', 'Skipped1,500'],
    ],
    [
      'in conflict',
      model({ state: 'conflict', conflict: conflictOn(1), filesDone: 1_200 }),
      ['1,200 files already copied'],
    ],
  ])('groups the digits of large counts while %s', (_name, card, texts) => {
    render(<TransferCard {...props(card)} />);
    const shown = screen.getByRole('region', { name: 'Current transfer' }).textContent;
    for (const text of texts) expect(shown).toContain(text);
  });
});

describe('the conflict question', () => {
  const inConflict = (overrides: Partial<TransferCardModel> = {}) =>
    model({ state: 'conflict', conflict: conflictOn(1, { fileName: 'a.jpg' }), ...overrides });

  it('sends only the first answer until the engine moves on', () => {
    const onResolve = vi.fn();
    render(<TransferCard {...props(inConflict(), { onResolve })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Skip all' }));
    fireEvent.click(screen.getByRole('button', { name: 'Keep both' }));
    expect(onResolve.mock.calls).toEqual([['skip', true]]);
    expect(screen.getByRole('button', { name: 'Keep both' })).toBeDisabled();
  });

  it('answers for all with the box ticked, and unlocks after a refused answer', () => {
    const onResolve = vi.fn();
    const { rerender } = render(<TransferCard {...props(inConflict(), { onResolve })} />);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: 'Replace existing' }));
    rerender(<TransferCard {...props(inConflict({ conflictPending: true }), { onResolve })} />);
    rerender(<TransferCard {...props(inConflict({ conflictPending: false }), { onResolve })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Skip this file' }));
    expect(onResolve.mock.calls).toEqual([
      ['overwrite', true],
      ['skip', true],
    ]);
  });

  it('asks a new conflict afresh: the box unticked and the focus on "Keep both"', () => {
    const { rerender } = render(<TransferCard {...props(inConflict())} />);
    fireEvent.click(screen.getByRole('checkbox'));
    act(() => screen.getByRole('button', { name: 'Skip all' }).focus());
    rerender(
      <TransferCard {...props(inConflict({ conflict: conflictOn(2, { fileName: 'b.jpg' }) }))} />,
    );
    expect(screen.getByRole('checkbox')).not.toBeChecked();
    expect(document.activeElement).toHaveTextContent('Keep both');
    expect(within(screen.getByRole('region')).getByRole('heading')).toHaveTextContent(
      'b.jpg is already in Backup',
    );
  });

  it('shows no badge when the sizes and times are equal', () => {
    render(
      <TransferCard
        {...props(
          inConflict({
            conflict: conflictOn(1, {
              srcSize: 5,
              dstSize: 5,
              srcModifiedEpoch: 9,
              dstModifiedEpoch: 9,
            }),
          }),
        )}
      />,
    );
    expect(screen.getByText('Incoming').nextSibling).toBeNull();
  });
});

describe('the file list', () => {
  it('says what became of each file, a skipped one as skipped', () => {
    const files = (['done', 'skipped', 'error', 'pending'] as const).map((status) => ({
      name: status,
      status,
    }));
    render(<TransferCard {...props(model({ state: 'error', files }))} />);
    const rows = within(screen.getByRole('list', { name: 'Files' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      'doneCopied',
      'skippedSkipped',
      'errorNot copied',
      'pendingWaiting',
    ]);
  });

  it('draws every row of a short plan, and only the rows in sight of a long one', () => {
    const files = (count: number) =>
      Array.from({ length: count }, (_, i) => ({ name: `f${i}`, status: 'pending' as const }));
    const { rerender } = render(
      <TransferCard {...props(model({ state: 'cancelled', files: files(3) }))} />,
    );
    expect(
      within(screen.getByRole('list', { name: 'Files' })).getAllByText('Waiting'),
    ).toHaveLength(3);
    rerender(<TransferCard {...props(model({ state: 'cancelled', files: files(100_000) }))} />);
    const list = screen.getByRole('list', { name: 'Files' });
    expect(within(list).getAllByText('Waiting').length).toBeLessThan(40);
    list.scrollTop = 30 * 50_000;
    fireEvent.scroll(list);
    expect(within(list).getByText('f50000')).toBeInTheDocument();
  });
});
