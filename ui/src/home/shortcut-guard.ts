// Whether a window-wide key should be left alone: already handled, a modal dialog is open, or the
// key belongs to the field or button that has the focus.

const TEXT_ENTRY = 'input, select, textarea, [contenteditable=""], [contenteditable="true"]';
const BUTTON_LIKE =
  'button, a[href], [role="button"], [role="switch"], [role="radio"], [role="tab"], [role="checkbox"], summary';

export function shouldIgnoreShortcut(event: KeyboardEvent): boolean {
  if (event.defaultPrevented) return true;
  if (document.querySelector('[aria-modal="true"]')) return true;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  if (target.closest(TEXT_ENTRY) || (target instanceof HTMLElement && target.isContentEditable)) {
    return true;
  }
  return event.key === ' ' && target.closest(BUTTON_LIKE) !== null;
}
