import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import {
  availabilityOf,
  buildDockSet,
  EMPTY_DOCK_SET,
  type Dock,
  type DockSet,
} from './dock-model';
import { DockGrid, type DockGridProps } from './DockGrid';

const GIB = 1024 ** 3;
const volumes = [
  { root: '/media/usb', label: '', kind: 'removable', totalBytes: 4 * GIB, freeBytes: GIB },
];

function renderGrid(docks: DockSet, overrides: Partial<DockGridProps> = {}) {
  const props: DockGridProps = {
    docks,
    availability: (dock: Dock) => availabilityOf(dock, new Map(), 0),
    staged: false,
    stagedCount: 0,
    hoverPath: null,
    pinnedPaths: [],
    nowMs: Date.now(),
    onChoose: vi.fn(),
    onOpen: vi.fn(),
    onPickFolder: vi.fn(),
    onTogglePin: vi.fn(),
    ...overrides,
  };
  render(<DockGrid {...props} />);
  return props;
}

describe('DockGrid', () => {
  it('shows only "Drives" with "Choose another folder" when there are no docks', () => {
    const props = renderGrid(EMPTY_DOCK_SET);
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual(['Drives']);
    fireEvent.click(screen.getByRole('button', { name: 'Choose another folder' }));
    expect(props.onPickFolder).toHaveBeenCalled();
  });

  it('numbers the first nine docks through the sections while files are staged', () => {
    const pins = Array.from({ length: 10 }, (_, i) => `/srv/p${i}`);
    const { container } = render(<></>);
    renderGrid(buildDockSet(pins, [], [], volumes), { staged: true, stagedCount: 1 });
    expect(container.ownerDocument.querySelector('[data-count]')).toHaveAttribute(
      'data-count',
      '11',
    );
    const cards = screen.getAllByRole('button', { name: /^Copy 1 file to / });
    expect(
      cards.map((card) => card.querySelector('[aria-hidden].tabular-nums')?.textContent ?? null),
    ).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', null, null]);
  });

  it('tells a click copies while staged, else opens', () => {
    const docks = buildDockSet(['/srv/a'], [], [], []);
    const staged = renderGrid(docks, { staged: true, stagedCount: 2 });
    fireEvent.click(screen.getByRole('button', { name: 'Copy 2 files to a, Not used yet' }));
    expect(staged.onChoose).toHaveBeenCalledWith(docks.pinned[0]);
  });

  it('disables a folder that is gone, whose pin button still works', () => {
    const docks = buildDockSet(['/srv/gone'], [], [], []);
    const props = renderGrid(docks, {
      availability: (dock) => availabilityOf(dock, new Map([['/srv/gone', false]]), 0),
      pinnedPaths: ['/srv/gone/'],
    });
    expect(screen.getByRole('button', { name: 'Open gone, Not connected' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Unpin gone' }));
    expect(props.onTogglePin).toHaveBeenCalledWith(docks.pinned[0]);
  });

  it('disables a folder short of room only while files are staged', () => {
    const docks = buildDockSet(['/media/usb/in'], [], [], volumes);
    const availability = (dock: Dock) => availabilityOf(dock, new Map(), 2 * GIB);
    renderGrid(docks, { availability, staged: true, stagedCount: 1 });
    const pinned = within(screen.getByRole('region', { name: 'Pinned' }));
    expect(
      pinned.getByRole('button', { name: 'Copy 1 file to in, Needs 1.00 GB more' }),
    ).toBeDisabled();
  });

  it('shows the space of a short volume as its subtitle when nothing is staged, and opens it', () => {
    const docks = buildDockSet(['/media/usb/in'], [], [], volumes);
    const props = renderGrid(docks, {
      availability: (dock) => availabilityOf(dock, new Map(), 2 * GIB),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Open in, Not used yet' }));
    expect(props.onOpen).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Open usb, 1.00 GB free' })).toBeEnabled();
  });
});
