// The main window's single toast. A new toast replaces the one on screen at once.

export type ToastVariant = 'default' | 'destructive';

export interface ToastInput {
  title: string;
  description?: string;
  variant?: ToastVariant;
}

export interface ToastRecord {
  id: string;
  title: string;
  description: string;
  variant: ToastVariant;
  open: boolean;
}

type Listener = () => void;

let nextId = 0;
let toasts: readonly ToastRecord[] = [];
const listeners = new Set<Listener>();

function publish(next: readonly ToastRecord[]): void {
  toasts = next;
  for (const listener of listeners) listener();
}

/** Shows a toast in the main window, replacing any toast still up. */
export function showToast({ title, description = '', variant = 'default' }: ToastInput): string {
  nextId += 1;
  const id = String(nextId);
  publish([{ id, title, description, variant, open: true }]);
  return id;
}

/** Marks a toast closed; the host lets its exit play and keeps it until the next toast. */
export function closeToast(id: string): void {
  publish(toasts.map((toast) => (toast.id === id ? { ...toast, open: false } : toast)));
}

export function currentToasts(): readonly ToastRecord[] {
  return toasts;
}

export function subscribeToToasts(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
