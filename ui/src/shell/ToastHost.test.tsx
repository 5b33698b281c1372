import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastHost } from './ToastHost';
import { showToast } from './toast-store';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const toasts = () => within(screen.getByRole('region')).queryAllByRole('listitem');
const toastTitles = () => toasts().map((toast) => toast.querySelector('div div')?.textContent);

describe('ToastHost', () => {
  it('shows one toast at a time: a new toast replaces the one on screen at once', () => {
    render(<ToastHost />);
    act(() => void showToast({ title: 'Copy queued', description: '3 files wait their turn' }));
    act(() => void showToast({ title: "Can't open folder", variant: 'destructive' }));
    expect(toastTitles()).toEqual(["Can't open folder"]);
    expect(screen.queryByText('Copy queued')).toBeNull();
  });

  it('closes a toast by itself after 5000 ms', () => {
    render(<ToastHost />);
    act(() => void showToast({ title: 'Retry queued' }));
    act(() => vi.advanceTimersByTime(4900));
    expect(screen.getByText('Retry queued')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByText('Retry queued')).toBeNull();
  });

  it('closes a toast with its close button', () => {
    render(<ToastHost />);
    act(() => void showToast({ title: 'No files detected' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByText('No files detected')).toBeNull();
  });

  it('marks the destructive variant with a border in the destructive colour', () => {
    render(<ToastHost />);
    act(() => void showToast({ title: 'Copy failed', variant: 'destructive' }));
    expect(toasts()[0]).toHaveClass('border-destructive/30');
    act(() => void showToast({ title: 'Copy queued' }));
    expect(toasts()[0]).not.toHaveClass('border-destructive/30');
  });

  it('offers an accessible region named "Notifications"', () => {
    render(<ToastHost />);
    expect(screen.getByRole('region', { name: /^Notifications/ })).toBeInTheDocument();
  });
});
