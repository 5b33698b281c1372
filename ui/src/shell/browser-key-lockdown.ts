// Takes the browser's own keys and gestures away from both windows: reload, print, save, view
// source, find, downloads, developer tools, caret browsing, zoom, back and forward. Copy, paste,
// select-all and the text fields' own context menu keep working.

const EDITABLE = "input, textarea, select, [contenteditable=''], [contenteditable='true']";

const LOCKED_KEYS = new Set(['F5', 'BrowserRefresh', 'BrowserBack', 'BrowserForward', 'F7', 'F12']);
const LOCKED_WITH_CTRL = new Set(['r', 'p', 's', 'u', 'f', 'g', 'j', '=', '+', '-', '_', '0']);
const LOCKED_WITH_CTRL_SHIFT = new Set(['i', 'c', 'j']);
const LOCKED_WITH_ALT = new Set(['ArrowLeft', 'ArrowRight', 'Home']);
const BACK_AND_FORWARD_BUTTONS = new Set([3, 4]);

function isLockedKey(event: KeyboardEvent): boolean {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const ctrl = event.ctrlKey || event.metaKey;
  if (LOCKED_KEYS.has(key)) return true;
  if (ctrl && LOCKED_WITH_CTRL.has(key)) return true;
  if (ctrl && event.shiftKey && LOCKED_WITH_CTRL_SHIFT.has(key)) return true;
  return event.altKey && LOCKED_WITH_ALT.has(key);
}

function insideEditable(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(EDITABLE) !== null;
}

/** Installs the lock on the page's window; returns the function that removes it. */
export function installBrowserKeyLockdown(target: Window = window): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!insideEditable(event.target)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (isLockedKey(event)) event.preventDefault();
  };
  const onMouseButton = (event: MouseEvent) => {
    if (BACK_AND_FORWARD_BUTTONS.has(event.button)) event.preventDefault();
  };
  const onWheel = (event: WheelEvent) => {
    if (event.ctrlKey) event.preventDefault();
  };

  target.addEventListener('contextmenu', onContextMenu);
  target.addEventListener('keydown', onKeyDown, true);
  target.addEventListener('mousedown', onMouseButton, true);
  target.addEventListener('mouseup', onMouseButton, true);
  target.addEventListener('wheel', onWheel, { capture: true, passive: false });

  return () => {
    target.removeEventListener('contextmenu', onContextMenu);
    target.removeEventListener('keydown', onKeyDown, true);
    target.removeEventListener('mousedown', onMouseButton, true);
    target.removeEventListener('mouseup', onMouseButton, true);
    target.removeEventListener('wheel', onWheel, { capture: true });
  };
}
