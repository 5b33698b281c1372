import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { cancelled, conflictOn, plannedFiles, progress } from '../transfer/transfer-fixtures';
import { buildCompactModel, type CompactInput } from './compact-model';
import { CompactPanel, type CompactPanelProps } from './CompactPanel';

function model(overrides: Partial<CompactInput> = {}) {
  return buildCompactModel({
    status: 'running',
    operation: 'copy',
    telemetry: progress(),
    result: null,
    skipped: 0,
    fileList: plannedFiles(4),
    conflict: null,
    error: null,
    cancelledInfo: null,
    destination: '/media/usb/Photos',
    percent: 37.4,
    speedMbps: 12.5,
    averageSpeedMbps: 10.1,
    remainingSecs: 20,
    elapsedSecs: 3,
    ...overrides,
  });
}

function renderPanel(overrides: Partial<CompactPanelProps> = {}) {
  const props: CompactPanelProps = {
    model: model(),
    onPause: vi.fn(),
    onResume: vi.fn(),
    onCancel: vi.fn(),
    onResolve: vi.fn(),
    onExpand: vi.fn(),
    onClose: vi.fn(),
    onDismiss: vi.fn(),
    onOpenFolder: vi.fn(),
    onContentHeight: vi.fn(),
    onHoldChange: vi.fn(),
    ...overrides,
  };
  const view = render(<CompactPanel {...props} />);
  const rerender = (change: Partial<CompactPanelProps>) =>
    view.rerender(<CompactPanel {...props} {...change} />);
  return { ...view, props, rerender };
}

const CONFLICT = { conflict: conflictOn(2, { fileName: 'report.pdf' }) };

describe('the compact panel', () => {
  it('shows a running copy with its figures and controls', () => {
    renderPanel();
    const region = screen.getByRole('region', { name: 'Fenk transfer' });
    expect(within(region).getByText('Copying to Photos', { selector: '[aria-live]' })).toBeTruthy();
    expect(region.textContent).toContain('37%');
    expect(screen.getByRole('progressbar', { name: 'Transfer progress' })).toHaveAttribute(
      'aria-valuetext',
      '37 percent',
    );
    expect(screen.getByRole('button', { name: /Pause/ })).toHaveAttribute('data-own-sound');
    expect(screen.getByRole('button', { name: 'Hide — the transfer keeps running' })).toBeTruthy();
  });

  it('shows a copy without telemetry or files as preparing', () => {
    renderPanel({ model: model({ telemetry: null, fileList: [] }) });
    expect(screen.getByText('Counting files…')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Pause/ })).toBeDisabled();
    const bar = screen.getByRole('progressbar');
    expect(bar).not.toHaveAttribute('aria-valuenow');
    expect(bar).toHaveAttribute('aria-valuetext', 'Preparing');
  });

  it('offers the floating F only in an active phase and only when given', () => {
    const onShowF = vi.fn();
    const { rerender } = renderPanel();
    expect(screen.queryByRole('button', { name: 'Show the floating F' })).toBeNull();
    rerender({ onShowF });
    fireEvent.click(screen.getByRole('button', { name: 'Show the floating F' }));
    expect(onShowF).toHaveBeenCalled();
    rerender({ onShowF, model: model({ status: 'cancelled', cancelledInfo: cancelled() }) });
    expect(screen.queryByRole('button', { name: 'Show the floating F' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Close' })).toBeTruthy();
  });

  it.each([
    ['k', false, 'keep_both', false],
    ['R', true, 'overwrite', true],
    ['s', false, 'skip', false],
    ['S', true, 'skip', true],
  ])('answers a conflict with %s (shift %s)', (key, shiftKey, action, forAll) => {
    const { props } = renderPanel({ model: model(CONFLICT) });
    fireEvent.keyDown(screen.getByRole('region'), { key, shiftKey });
    expect(props.onResolve).toHaveBeenCalledWith(action, forAll);
  });

  it('takes no key while an answer is pending, none but K, R and S in a conflict, none with Ctrl', () => {
    const { props, rerender } = renderPanel({
      model: model({ ...CONFLICT, conflictPending: true }),
    });
    const region = screen.getByRole('region');
    fireEvent.keyDown(region, { key: 'r' });
    for (const button of within(
      screen.getByRole('group', { name: 'Resolve conflict' }),
    ).getAllByRole('button')) {
      expect(button).toBeDisabled();
    }
    rerender({ model: model(CONFLICT) });
    fireEvent.keyDown(region, { key: ' ' });
    fireEvent.keyDown(region, { key: 'k', ctrlKey: true });
    expect(props.onResolve).not.toHaveBeenCalled();
    expect(props.onPause).not.toHaveBeenCalled();
  });

  it('puts the focus on "Keep both" for each new conflict and tags the newer side', () => {
    const { rerender } = renderPanel({ model: model(CONFLICT) });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Keep both' }));
    expect(screen.getByText('report.pdf')).toBeTruthy();
    expect(screen.getAllByText('Newer')).toHaveLength(1);
    (document.activeElement as HTMLElement).blur();
    rerender({
      model: model({ conflict: conflictOn(3, { srcModifiedEpoch: 1_000, dstModifiedEpoch: 998 }) }),
    });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Keep both' }));
    expect(screen.queryByText('Newer')).toBeNull();
  });

  it('pauses and resumes with Space, except on a button, and hides with Escape in every variant', () => {
    const { props, rerender } = renderPanel();
    const region = screen.getByRole('region');
    fireEvent.keyDown(region, { key: ' ' });
    expect(props.onPause).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Cancel' }), { key: ' ' });
    expect(props.onPause).toHaveBeenCalledTimes(1);
    rerender({ model: model({ status: 'paused' }) });
    fireEvent.keyDown(region, { key: ' ' });
    expect(props.onResume).toHaveBeenCalled();
    fireEvent.keyDown(region, { key: 'Escape' });
    const toast = model({
      status: 'complete',
      result: { totalFiles: 4, totalBytes: 400, elapsedSecs: 2, avgSpeedMbps: 1 },
    });
    rerender({ variant: 'toast', model: toast });
    fireEvent.keyDown(screen.getByRole('status'), { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('ends a copy with its summary', () => {
    const result = { totalFiles: 4, totalBytes: 400, elapsedSecs: 2, avgSpeedMbps: 1 };
    const { rerender } = renderPanel({ model: model({ status: 'complete', result, skipped: 4 }) });
    expect(screen.getByText('Existing files unchanged')).toBeTruthy();
    expect(screen.queryByText(/^avg/)).toBeNull();
    expect(screen.getByRole('region').querySelector('header')?.textContent).toBe('Nothing copied');
    rerender({
      model: model({
        status: 'cancelled',
        cancelledInfo: cancelled({
          filesCompleted: 3,
          totalFiles: 10,
          partialFileCleaned: 'big.iso',
        }),
      }),
    });
    expect(screen.getByText('3 of 10')).toBeTruthy();
    expect(screen.getByText('items finished before stopping')).toBeTruthy();
    expect(screen.getByText('big.iso')).toBeTruthy();
  });

  it('shows the toast as one line that drags the window', () => {
    const result = { totalFiles: 1, totalBytes: 100, elapsedSecs: 2, avgSpeedMbps: 1 };
    const { props } = renderPanel({
      variant: 'toast',
      material: 'glass',
      model: model({ status: 'complete', result, telemetry: progress({ totalFiles: 1 }) }),
    });
    const toast = screen.getByRole('status');
    expect(toast).toHaveAttribute('data-fenk-theme', 'glass');
    expect(toast.textContent).toContain('Copied 1 item to Photos');
    expect(toast.querySelector('[data-fenk-drag-region]')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(props.onOpenFolder).toHaveBeenCalled();
    expect(props.onDismiss).toHaveBeenCalled();
  });

  it('reports hold once when the pointer leaves, and not between its own buttons', () => {
    const { props } = renderPanel();
    const region = screen.getByRole('region');
    fireEvent.pointerEnter(region);
    fireEvent.pointerEnter(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.pointerLeave(region);
    expect(vi.mocked(props.onHoldChange).mock.calls).toEqual([[true], [false]]);
  });

  it('draws a sparkline only from the third speed on, and starts afresh after preparing', () => {
    const { rerender, container } = renderPanel({ model: model({ speedMbps: 1 }) });
    rerender({ model: model({ speedMbps: 2 }) });
    expect(container.querySelector('[data-sparkline]')).toBeNull();
    rerender({ model: model({ speedMbps: 3 }) });
    expect(container.querySelector('[data-sparkline]')).toBeTruthy();
    rerender({ model: model({ telemetry: null, fileList: [] }) });
    rerender({ model: model({ speedMbps: 4 }) });
    expect(container.querySelector('[data-sparkline]')).toBeNull();
    // A steady speed adds a sample with every progress.
    for (const bytesAccounted of [200, 250]) {
      rerender({ model: model({ speedMbps: 4, telemetry: progress({ bytesAccounted }) }) });
    }
    expect(container.querySelector('[data-sparkline]')).toBeTruthy();
  });
});
