import {
  ArrowRight,
  File,
  FileWarning,
  FolderOpen,
  FolderSearch,
  Keyboard,
  LayoutGrid,
  MousePointerClick,
} from 'lucide-react';
import { useEffect, useRef } from 'react';
import { cn } from '../../styles/cn';
import {
  DOCK_NAME_PREFIX,
  dockNameSuffix,
  dockSubtitle,
  emptyText,
  namesLine,
  pickerDockState,
  routeTitle,
  sourceLine,
} from './picker-texts';
import { useQuickRoutePicker } from './use-quick-route-picker';
import { useDigitAndEscapeKeys } from './picker-keys';

// Keyboard focus: a 2 px ring in the focus colour, 1 px off.
const FOCUS =
  'focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[var(--f-focus)] motion-reduce:transition-none';

const BUTTON = `${FOCUS} forced-colors:border-[ButtonText] fq-button inline-flex h-[30px] items-center gap-1.5 rounded-[4px] border border-[var(--f-stroke)] bg-[var(--f-control)] px-3.5 text-[12px] font-medium text-[var(--f-text-1)] transition-colors duration-[120ms] hover:bg-[var(--f-control-hover)] active:bg-[var(--f-control-press)] active:text-[var(--f-text-2)] disabled:pointer-events-none disabled:opacity-40 [&_svg]:size-3.5`;

/** The quick-route window's rectangular face: the handed-over files, up to eight docks and a
 * destination field. It hands the choice to the main window and hides; it never copies. */
export function QuickRoutePicker() {
  const field = useRef<HTMLInputElement>(null);
  const picker = useQuickRoutePicker();
  useEffect(() => {
    if (picker.focusTicket === 0) return;
    // On the next frame, unless a newer load has begun meanwhile.
    const seq = picker.loadSeq.current;
    const frame = requestAnimationFrame(() => {
      if (seq === picker.loadSeq.current) field.current?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [picker.focusTicket, picker.loadSeq]);
  const { files, source, singleIsFolder, typedPath, docks, dockExistence } = picker.state;
  const hasFiles = files.length > 0;
  const states = docks.map((dock) => pickerDockState(dock, dockExistence));

  useDigitAndEscapeKeys({
    field,
    onEscape: picker.dismiss,
    onDigit: (number) => {
      if (!hasFiles || number > docks.length) return false;
      if (states[number - 1] === 'ready' && !picker.isCommitted()) {
        picker.commit(docks[number - 1]!.path);
      }
      return true;
    },
  });

  const { names, extra } = namesLine(files);
  const SourceIcon = source === 'hotkey' ? Keyboard : MousePointerClick;

  return (
    <div className="fq-picker flex h-screen w-screen flex-col overflow-hidden bg-background bg-[image:linear-gradient(var(--f-surface),var(--f-surface))] font-body text-[var(--f-text-1)]">
      <header
        data-fenk-drag-region=""
        className="shrink-0 border-b border-[var(--f-stroke)] px-5 py-3.5 select-none [&_*]:pointer-events-none"
      >
        <p className="mb-2 flex items-center gap-1.5 text-[11px] text-[var(--f-text-3)]">
          <SourceIcon aria-hidden="true" className="size-3" />
          {sourceLine(source)}
        </p>
        <div className="flex min-w-0 items-center gap-3">
          <span
            className={cn(
              'shrink-0 rounded-[6px] p-1.5 [&_svg]:size-3.5',
              hasFiles
                ? 'bg-[color-mix(in_srgb,var(--f-accent)_14%,transparent)] text-[var(--f-accent)]'
                : 'bg-[color-mix(in_srgb,var(--f-caution-fill)_16%,transparent)] text-[var(--f-caution)]',
            )}
          >
            {hasFiles ? <File aria-hidden="true" /> : <FileWarning aria-hidden="true" />}
          </span>
          <div className="min-w-0">
            <h1 className="mb-0.5 text-[14px] font-semibold">
              {hasFiles ? routeTitle(files, singleIsFolder) : 'No files detected'}
            </h1>
            {hasFiles ? (
              <p className="truncate text-[12px] text-[var(--f-text-2)]">
                {names}
                {extra > 0 && <span className="text-[var(--f-text-3)]"> +{extra} more</span>}
              </p>
            ) : (
              <p className="text-[12px] leading-relaxed text-[var(--f-text-2)]">
                {emptyText(source)}
              </p>
            )}
          </div>
        </div>
      </header>

      {hasFiles && (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <div className="px-5 pt-3.5 pb-1">
            <div className="flex items-center justify-between">
              <label
                htmlFor="fq-destination"
                className="text-[12px] font-medium text-[var(--f-text-2)]"
              >
                Destination
              </label>
              <button
                type="button"
                onClick={picker.browse}
                className={`${FOCUS} fq-link inline-flex items-center gap-1 rounded-[2px] text-[12px] font-medium text-[var(--f-accent)] transition-colors duration-[120ms] hover:text-[var(--f-accent-hover)] [&_svg]:size-[13px]`}
              >
                <FolderSearch aria-hidden="true" />
                Choose another folder
              </button>
            </div>
            <div
              className={cn(
                'fq-field mt-1.5 forced-colors:border-[ButtonText] motion-reduce:transition-none flex items-center gap-2.5 rounded-[6px] border bg-[var(--f-control)] px-3 py-2 transition-colors duration-[120ms] focus-within:border-[var(--f-accent)] focus-within:shadow-[inset_0_-1px_0_var(--f-accent)]',
                typedPath !== ''
                  ? 'border-[color-mix(in_srgb,var(--f-accent)_45%,transparent)]'
                  : 'border-[var(--f-stroke)]',
              )}
            >
              <FolderOpen
                aria-hidden="true"
                className={cn(
                  'size-4 shrink-0',
                  typedPath !== '' ? 'text-[var(--f-accent)]' : 'text-[var(--f-text-3)]',
                )}
              />
              <input
                ref={field}
                id="fq-destination"
                type="text"
                spellCheck={false}
                autoComplete="off"
                value={typedPath}
                placeholder="Choose a folder, or paste a path…"
                onChange={(event) => picker.setTypedPath(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key !== 'Enter') return;
                  event.preventDefault();
                  if (event.ctrlKey || event.metaKey) picker.openInFenk();
                  else picker.commit();
                }}
                className="min-w-0 flex-1 bg-transparent text-[13px] outline-none placeholder:text-[var(--f-text-3)]"
              />
            </div>
          </div>
          {docks.length > 0 && (
            <ul className="grid grid-cols-2 gap-2 px-4 pt-3 pb-2" aria-label="Destinations">
              {docks.map((dock, index) => {
                const state = states[index]!;
                const number = index + 1;
                return (
                  <li key={dock.id} className="min-w-0">
                    <button
                      type="button"
                      data-own-sound=""
                      data-dock-path={dock.path}
                      disabled={state !== 'ready'}
                      title={dock.path}
                      onClick={() => picker.commit(dock.path)}
                      className={`${FOCUS} forced-colors:border-[ButtonText] fq-dock relative flex w-full min-w-0 flex-col items-start gap-0.5 rounded-[8px] border border-[var(--f-stroke)] bg-[var(--f-card)] py-2.5 pr-7 pl-3 text-left transition-colors duration-[120ms] hover:border-[color-mix(in_srgb,var(--f-accent)_45%,transparent)] hover:bg-[var(--f-subtle-hover)] disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:border-[var(--f-stroke)] disabled:hover:bg-[var(--f-card)]`}
                    >
                      {/* The name for assistive technology is "Copy here: {name} ({number})" and
                          the state; the path and the number badge are for the eye. */}
                      <span className="w-full truncate text-[13px] font-semibold">
                        <span className="sr-only">{DOCK_NAME_PREFIX}</span>
                        {dock.name}
                        <span className="sr-only">{dockNameSuffix(number, state)}</span>
                      </span>
                      <span
                        aria-hidden="true"
                        className="w-full truncate text-[11px] text-[var(--f-text-3)]"
                      >
                        {dockSubtitle(dock, state)}
                      </span>
                      <span
                        aria-hidden="true"
                        className="absolute top-2 right-2.5 text-[11px] text-[var(--f-text-3)]"
                      >
                        {number}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}

      <footer
        className={cn(
          'flex shrink-0 items-center gap-2 border-t border-[var(--f-stroke)] px-5 py-3',
          !hasFiles && 'mt-auto justify-end',
        )}
      >
        {hasFiles ? (
          <>
            <button
              type="button"
              title="Open these files in the Fenk window instead"
              onClick={picker.openInFenk}
              className={cn(
                BUTTON,
                'border-transparent bg-transparent text-[var(--f-text-2)] hover:bg-[var(--f-subtle-hover)] hover:text-[var(--f-text-1)]',
              )}
            >
              <LayoutGrid aria-hidden="true" />
              Open in Fenk
            </button>
            <span className="flex-1" />
            <button type="button" onClick={picker.dismiss} className={BUTTON}>
              Cancel
            </button>
            <button
              type="button"
              disabled={typedPath.trim() === ''}
              onClick={() => picker.commit()}
              className={cn(
                BUTTON,
                'fq-primary forced-colors:bg-[Highlight] forced-colors:text-[HighlightText] border-transparent bg-[var(--f-accent)] text-[var(--f-on-accent)] hover:bg-[var(--f-accent-hover)] active:bg-[var(--f-accent-press)] active:text-[var(--f-on-accent)]',
              )}
            >
              Copy here
              <ArrowRight aria-hidden="true" />
            </button>
          </>
        ) : (
          <button type="button" onClick={picker.dismiss} className={BUTTON}>
            Close
          </button>
        )}
      </footer>
    </div>
  );
}
