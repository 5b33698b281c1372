import * as Toast from '@radix-ui/react-toast';
import { X } from 'lucide-react';
import { useSyncExternalStore } from 'react';
import { cn } from '../styles/cn';
import { closeToast, currentToasts, subscribeToToasts } from './toast-store';

const TOAST_DURATION_MS = 5000;

/** Draws the main window's toast region: bottom right, or across the top of a narrow window,
 * hidden while the window shows its compact presentation. */
export function ToastHost() {
  const toasts = useSyncExternalStore(subscribeToToasts, currentToasts);
  return (
    <Toast.Provider duration={TOAST_DURATION_MS} swipeDirection="right" swipeThreshold={50}>
      {toasts.map((toast) => (
        <Toast.Root
          key={toast.id}
          open={toast.open}
          // Failures interrupt assistive technology; other toasts are announced politely.
          type={toast.variant === 'destructive' ? 'foreground' : 'background'}
          onOpenChange={(open) => {
            if (!open) closeToast(toast.id);
          }}
          className={cn(
            'group pointer-events-auto relative flex w-full items-start gap-3 overflow-hidden rounded-lg border border-[var(--f-stroke)] bg-[var(--f-surface)] p-4 pr-9 text-[var(--f-text-1)] shadow-lg backdrop-blur-xl',
            'data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:slide-in-from-right-8',
            'data-[state=closed]:animate-out data-[state=closed]:fade-out-0',
            'data-[swipe=move]:translate-x-[var(--radix-toast-swipe-move-x)] data-[swipe=cancel]:translate-x-0 data-[swipe=cancel]:transition-transform',
            'data-[swipe=end]:animate-out data-[swipe=end]:slide-out-to-right-full',
            toast.variant === 'destructive' && 'border-destructive/30',
          )}
        >
          <div className="grid min-w-0 gap-1">
            <Toast.Title className="text-sm font-semibold">{toast.title}</Toast.Title>
            {toast.description && (
              <Toast.Description className="text-sm text-[var(--f-text-2)]">
                {toast.description}
              </Toast.Description>
            )}
          </div>
          <Toast.Close
            aria-label="Close"
            className="absolute top-2 right-2 rounded-md p-1 text-[var(--f-text-2)] opacity-0 transition-opacity group-hover:opacity-100 hover:bg-[var(--f-subtle-hover)] focus:opacity-100 focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]"
          >
            <X className="size-4" aria-hidden />
          </Toast.Close>
        </Toast.Root>
      ))}
      <Toast.Viewport className="fixed top-0 z-[100] flex max-h-screen w-full flex-col-reverse p-4 outline-none sm:top-auto sm:right-0 sm:bottom-0 sm:max-w-[420px] sm:flex-col [.fc-mode_&]:hidden" />
    </Toast.Provider>
  );
}
