import type { ButtonHTMLAttributes, Ref } from 'react';
import { cn } from '../../styles/cn';

export type CardButtonKind = 'primary' | 'secondary' | 'quiet';

const KIND: Record<CardButtonKind, string> = {
  primary: 'bg-primary font-semibold text-primary-foreground hover:bg-primary/90',
  secondary:
    'border border-[var(--f-stroke)] bg-[var(--f-control)] text-[var(--f-text-1)] hover:bg-[var(--f-control-hover)]',
  quiet: 'text-[var(--f-text-2)] hover:bg-[var(--f-subtle-hover)] hover:text-[var(--f-text-1)]',
};

/** The cards' buttons: 32 px high, 4 px corners, 13 px text. */
export function CardButton({
  ref,
  kind,
  className,
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & {
  kind: CardButtonKind;
  ref?: Ref<HTMLButtonElement>;
}) {
  return (
    <button
      ref={ref}
      type="button"
      className={cn(
        'inline-flex h-8 items-center gap-1.5 rounded-[4px] px-3 text-[13px] whitespace-nowrap transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--f-focus)] disabled:opacity-50',
        KIND[kind],
        className,
      )}
      {...props}
    />
  );
}
