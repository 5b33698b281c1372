// A disclosure "Technical details" that shows a failure's own text as code.
import { cn } from '../styles/cn';

export function TechnicalDetails({ detail, className }: { detail: string; className?: string }) {
  return (
    <details className={cn('mt-1 text-muted-foreground', className)}>
      <summary className="cursor-pointer text-xs focus-visible:outline-2 focus-visible:outline-[var(--f-focus)]">
        Technical details
      </summary>
      <pre className="mt-1 font-mono text-[11px] break-words whitespace-pre-wrap">
        <code>{detail}</code>
      </pre>
    </details>
  );
}
