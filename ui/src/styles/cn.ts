import { clsx } from 'clsx';
import type { ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class names, the later of two conflicting utility classes winning. */
export function cn(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
