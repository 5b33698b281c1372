import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';

let failing = true;
function FragileView() {
  if (failing) throw new Error('Cannot read the transfer model: the destination list was empty');
  return <p>Home</p>;
}

describe('ErrorBoundary', () => {
  it('shows the way back instead of a blank window, logs the error, and retries', async () => {
    failing = true;
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <FragileView />
      </ErrorBoundary>,
    );

    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeVisible();
    expect(
      screen.getByText(
        'The view hit an unexpected error. Your files were not affected. You can retry, or restart the app if it persists.',
      ),
    ).toBeVisible();
    const message = screen.getByText(
      'Cannot read the transfer model: the destination list was empty',
    );
    expect(message).toHaveAttribute(
      'title',
      'Cannot read the transfer model: the destination list was empty',
    );
    expect(message).toHaveClass('truncate');
    expect(log).toHaveBeenCalledWith(
      '[ErrorBoundary] Uncaught render error:',
      expect.objectContaining({ message: expect.stringContaining('transfer model') }),
      expect.stringContaining('FragileView'),
    );

    failing = false;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('Home')).toBeVisible();
    expect(screen.queryByText('Something went wrong')).toBeNull();
  });

  it('shows a thrown value that is not an Error as text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function ThrowsText(): never {
      throw 'plain refusal';
    }
    render(
      <ErrorBoundary>
        <ThrowsText />
      </ErrorBoundary>,
    );
    expect(screen.getByTitle('plain refusal')).toBeVisible();
  });
});
