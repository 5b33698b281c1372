// Tells a window drag from a click on the F: a primary-button press that moves 5 pixels or more
// starts a system move of the window, and the click that ends it is swallowed so it does not press
// an arm.

export const DRAG_THRESHOLD_PX = 5;

/** Attaches the gesture to the F's root in the capture phase; answers the way to detach it. */
export function attachFDragStart(root: HTMLElement, startMove: () => void): () => void {
  let start: { pointerId: number; x: number; y: number } | null = null;
  let moved = false;

  const down = (event: PointerEvent) => {
    start = null;
    moved = false;
    const primaryPointer = event.isPrimary !== false;
    if (
      event.button === 0 &&
      primaryPointer &&
      Number.isFinite(event.screenX) &&
      Number.isFinite(event.screenY)
    ) {
      start = { pointerId: event.pointerId, x: event.screenX, y: event.screenY };
    }
  };
  const move = (event: PointerEvent) => {
    if (!start || event.pointerId !== start.pointerId) return;
    if (typeof event.buttons === 'number' && (event.buttons & 1) === 0) {
      start = null;
      return;
    }
    if (!Number.isFinite(event.screenX) || !Number.isFinite(event.screenY)) return;
    if (Math.hypot(event.screenX - start.x, event.screenY - start.y) < DRAG_THRESHOLD_PX) return;
    start = null;
    moved = true;
    startMove();
  };
  const end = () => {
    start = null;
  };
  const click = (event: MouseEvent) => {
    if (!moved || event.detail === 0) return;
    moved = false;
    event.preventDefault();
    event.stopPropagation();
  };
  const dragstart = (event: DragEvent) => event.preventDefault();

  const listeners: [string, EventListener][] = [
    ['pointerdown', down as EventListener],
    ['pointermove', move as EventListener],
    ['pointerup', end],
    ['pointercancel', end],
    ['click', click as EventListener],
    ['dragstart', dragstart as EventListener],
  ];
  for (const [name, listener] of listeners) root.addEventListener(name, listener, true);
  return () => {
    for (const [name, listener] of listeners) root.removeEventListener(name, listener, true);
  };
}
