import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DESTINATION_CHOSEN_LATER, type QueueSnapshot } from '../../transfer/copy-queue';
import { QueuePanel } from './QueuePanel';

const item = (requestId: string, position: number, overrides = {}) => ({
  requestId,
  position,
  destination: `/media/usb/${requestId}`,
  selectionCount: 2,
  knownBytes: 999 as number | null,
  sizeUnknown: false,
  ...overrides,
});

function renderPanel(model: QueueSnapshot) {
  const onReorder = vi.fn();
  const onRemove = vi.fn();
  const view = render(<QueuePanel model={model} onReorder={onReorder} onRemove={onRemove} />);
  return { onReorder, onRemove, ...view };
}

describe('QueuePanel', () => {
  it('draws nothing without batches or an error', () => {
    const { container } = renderPanel({ revision: 0, error: null, items: [] });
    expect(container).toBeEmptyDOMElement();
  });

  it('shows one batch with both moves disabled', () => {
    renderPanel({ revision: 3, error: null, items: [item('1', 0)] });
    expect(screen.getByText('1 batch waiting')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Move /media/usb/1 up' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Move /media/usb/1 down' })).toBeDisabled();
    expect(screen.getByText('2 items · 999 B')).toBeInTheDocument();
  });

  it('hands every edit over with the revision of the view on screen', () => {
    const { onReorder, onRemove } = renderPanel({
      revision: 7,
      error: null,
      items: [item('2', 1, { knownBytes: 1000 }), item('1', 0), item('3', 2)],
    });
    expect(screen.getByText('3 batches waiting')).toBeInTheDocument();
    expect(screen.getByText('2 items · 1.0 KB')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Move /media/usb/2 up' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move /media/usb/2 down' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove /media/usb/3 from queue' }));
    expect(onReorder.mock.calls).toEqual([
      [['2', '1', '3'], 7],
      [['1', '3', '2'], 7],
    ]);
    expect(onRemove.mock.calls).toEqual([['3', 7]]);
  });

  it('names a batch without a destination and without a size', () => {
    renderPanel({
      revision: 1,
      error: null,
      items: [
        item('1', 0, {
          destination: DESTINATION_CHOSEN_LATER,
          knownBytes: null,
          sizeUnknown: true,
        }),
      ],
    });
    expect(
      screen.getByRole('button', { name: 'Move Destination chosen when it starts up' }),
    ).toBeInTheDocument();
    expect(screen.getByText('2 items · Size unknown')).toBeInTheDocument();
  });

  it('shows a refused edit with no batches left', () => {
    renderPanel({ revision: 1, error: 'That batch already started or was removed.', items: [] });
    expect(screen.getByText('0 batches waiting')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'That batch already started or was removed.',
    );
  });
});
