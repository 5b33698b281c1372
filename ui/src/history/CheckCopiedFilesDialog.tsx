// "Check copied files": the installed antivirus checks every file the last copy wrote, or, file by
// file, the VirusTotal page of the file's fingerprint opens in the browser. Only the close button
// closes it.
import { ExternalLink, FileWarning, Loader2, ShieldCheck, ShieldQuestion, X } from 'lucide-react';
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { invoke } from '../host/host';
import { useTabKeptInside } from '../shell/modal-focus';
import { cn } from '../styles/cn';
import { formatCheckedFileSize } from '../transfer/format-sizes';
import { createCopiedFilesCheck, type CopiedFilesCheck } from './copied-files-check';

const FOCUS =
  'focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--f-focus)]';

const RESULT_COLOURS: Record<string, string> = {
  clear: 'text-[var(--f-success)]',
  threatFound: 'text-destructive',
};

function ErrorLine({ text, withIcon = false }: { text: string; withIcon?: boolean }) {
  return (
    <p role="alert" className="flex items-start gap-1.5 text-destructive">
      {withIcon && <FileWarning aria-hidden className="mt-px size-[13px] shrink-0" />}
      <span className="break-words">{text}</span>
    </p>
  );
}

export function CheckCopiedFilesDialog({
  open,
  onClose,
  check: given,
  drawn = true,
}: {
  open: boolean;
  onClose(): void;
  check?: CopiedFilesCheck;
  /** False while the compact view stands in for the full window: the dialog stays open, holding
   * the session and what it found, and draws nothing until the full window returns. */
  drawn?: boolean;
}) {
  const [own] = useState(() => given ?? createCopiedFilesCheck((c, a) => invoke(c, a)));
  const check = given ?? own;
  const state = useSyncExternalStore(check.subscribe, check.getState);
  const panel = useRef<HTMLDivElement>(null);
  useTabKeptInside(panel, open && drawn);

  useEffect(() => {
    if (!open) return;
    const returnFocus = document.activeElement;
    check.open();
    return () => {
      check.close();
      if (returnFocus instanceof HTMLElement && returnFocus.isConnected) returnFocus.focus();
    };
  }, [open, check]);
  useEffect(() => {
    if (open && drawn) panel.current?.focus();
  }, [open, drawn]);

  if (!open || !drawn) return null;
  const { entries, loading, error, opening, opened, checking, result, checkError } = state;

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 backdrop-blur-[2px]">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="check-copied-files-heading"
        tabIndex={-1}
        className="flex max-h-[80vh] w-[520px] max-w-[calc(100vw-32px)] flex-col rounded-2xl border border-foreground/10 bg-background text-foreground shadow-2xl outline-none"
      >
        <div className="flex items-center gap-2 border-b border-foreground/10 px-5 py-4">
          <ShieldQuestion aria-hidden className="size-[15px] text-primary" />
          <h2 id="check-copied-files-heading" className="flex-1 font-heading text-sm tracking-wide">
            Check copied files
          </h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className={cn('rounded text-muted-foreground hover:text-foreground', FOCUS)}
          >
            <X aria-hidden className="size-3.5" />
          </button>
        </div>
        <div className="flex flex-col gap-3 overflow-y-auto px-5 py-4 text-xs">
          {entries.length > 0 && (
            <section aria-label="Installed antivirus" className="flex flex-col gap-2">
              <h3 className="font-semibold">Your installed antivirus</h3>
              <p className="text-muted-foreground">
                Asks the antivirus on this PC to check every copied file up to 64 MB. Nothing leaves
                this PC.
              </p>
              <button
                type="button"
                disabled={checking}
                onClick={check.checkWithAntivirus}
                className={cn(
                  'flex w-fit items-center gap-1.5 rounded-md border border-foreground/15 px-3 py-1.5 disabled:opacity-50',
                  FOCUS,
                )}
              >
                {checking ? (
                  <Loader2 aria-hidden className="size-3 animate-spin" />
                ) : (
                  <ShieldCheck aria-hidden className="size-3" />
                )}
                {checking ? 'Checking with antivirus…' : 'Check with installed antivirus'}
              </button>
              {result && (
                <p
                  role="status"
                  className={RESULT_COLOURS[result.status] ?? 'text-[var(--f-caution)]'}
                >
                  {result.reason}
                </p>
              )}
              {checkError && <ErrorLine text={checkError} />}
            </section>
          )}
          <h3 className="font-semibold">VirusTotal website (known files only)</h3>
          <p className="text-muted-foreground">
            VirusTotal only has results for files someone has uploaded before, such as popular
            installers and ISOs. Your own documents, photos and archives are usually “Item not
            found”: unknown, not safe or unsafe.
          </p>
          <p className="text-muted-foreground">
            A lookup opens VirusTotal in your browser and sends only the file’s SHA-256 hash to that
            website. Fenk makes no VirusTotal API calls and does not upload file contents.
          </p>
          {loading ? (
            <span role="status" aria-label="Loading files" className="text-muted-foreground">
              <Loader2 aria-hidden className="size-[18px] animate-spin" />
            </span>
          ) : error !== null && entries.length === 0 ? (
            <ErrorLine text={error} />
          ) : entries.length === 0 ? (
            <p className="text-muted-foreground">
              No completed transfer files are available for hash lookup.
            </p>
          ) : (
            <ul aria-label="Copied files" className="flex flex-col gap-2">
              {entries.map((entry) => (
                <li
                  key={entry.fileId}
                  className="flex items-center gap-3 rounded-lg border border-foreground/10 px-3 py-2"
                >
                  <div className="min-w-0 flex-1">
                    <p className="truncate">{entry.name}</p>
                    <p className="text-[10px] text-muted-foreground">
                      {formatCheckedFileSize(entry.size)}
                    </p>
                  </div>
                  <button
                    type="button"
                    disabled={opening !== null}
                    onClick={() => check.lookUp(entry)}
                    className={cn(
                      'flex shrink-0 items-center gap-1 rounded-md border border-foreground/15 px-2 py-1 text-[10px] disabled:opacity-50',
                      FOCUS,
                    )}
                  >
                    {opening === entry.fileId ? (
                      <Loader2 aria-hidden className="size-[11px] animate-spin" />
                    ) : (
                      <ExternalLink aria-hidden className="size-[11px]" />
                    )}
                    {/* The visible word begins the accessible name, as the name must hold it. */}
                    {opened.has(entry.fileId) ? 'Opened' : 'Look up hash'}
                    <span className="sr-only">
                      {opened.has(entry.fileId) ? ' · Look up hash' : ''} for {entry.name} on
                      VirusTotal
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          {error !== null && entries.length > 0 && (
            <div className="mt-3">
              <ErrorLine text={error} withIcon />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
