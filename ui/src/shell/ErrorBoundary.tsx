import { Component } from 'react';
import type { ErrorInfo, ReactNode } from 'react';

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Shows a way back instead of a blank window when a view fails to render. */
export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] Uncaught render error:', error, info.componentStack);
  }

  private readonly retry = () => this.setState({ error: null, failed: false });

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const message = messageOf(this.state.error);
    return (
      <div className="flex h-full w-full items-center justify-center p-6">
        <div
          role="alert"
          className="flex w-full max-w-md flex-col items-start gap-3 rounded-xl border border-[var(--f-stroke)] bg-[var(--f-surface)] p-6 text-[var(--f-text-1)] shadow-lg"
        >
          <h1 className="text-lg font-semibold">Something went wrong</h1>
          <p className="text-sm text-[var(--f-text-2)]">
            The view hit an unexpected error. Your files were not affected. You can retry, or
            restart the app if it persists.
          </p>
          <p className="w-full truncate font-data text-xs text-[var(--f-text-3)]" title={message}>
            {message}
          </p>
          <button
            type="button"
            onClick={this.retry}
            className="rounded-md bg-[var(--f-accent)] px-3 py-1.5 text-sm font-medium text-[var(--f-on-accent)] transition-colors hover:bg-[var(--f-accent-hover)] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--f-focus)] active:bg-[var(--f-accent-press)]"
          >
            Try again
          </button>
        </div>
      </div>
    );
  }
}
