import type { ReactNode } from 'react';
import { F_GAP, F_PANEL_WIDTH, F_SIZE, type FPanelSide } from './geometry';

export const NOTHING_SELECTED_HINT =
  'Select files or folders in the file manager, then press Alt+C again.';

export interface FPanelProps {
  side: FPanelSide;
  usableHeight: number;
  contentRef: (element: HTMLElement | null) => void;
  dropNotice: string | null;
  onDismissDropNotice: () => void;
  nothingSelected: boolean;
  hotkeyNotice: string | null;
  children?: ReactNode;
}

/** The panel beside the F: the notices, then the open section, scrolling within the usable
 * height. Its content box is what the window's region keeps uncut. */
export function FPanel(props: FPanelProps) {
  const left = props.side === 'left';
  return (
    <div
      className="fenk-f-panel"
      data-side={props.side}
      style={{
        position: 'absolute',
        top: 0,
        left: left ? 0 : F_SIZE + F_GAP,
        width: F_PANEL_WIDTH,
        maxHeight: props.usableHeight,
      }}
    >
      <div ref={props.contentRef} className="fenk-f-panel__content">
        {props.dropNotice && (
          <div role="alert" className="f-notice">
            <p>{props.dropNotice}</p>
            <button type="button" className="f-button" onClick={props.onDismissDropNotice}>
              Dismiss
            </button>
          </div>
        )}
        {props.nothingSelected && (
          <section className="f-surface" aria-labelledby="fenk-nothing-selected">
            <h2 id="fenk-nothing-selected">Nothing selected</h2>
            {props.hotkeyNotice ? (
              <p role="status">{props.hotkeyNotice}</p>
            ) : (
              <p className="f-muted">{NOTHING_SELECTED_HINT}</p>
            )}
          </section>
        )}
        {props.children}
      </div>
    </div>
  );
}
