import { Activity, FolderOpen, Receipt, ShieldCheck, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import type { CentreText } from './centre-text';
import { primarySize } from './centre-text';
import { attachFDragStart } from './drag-start';
import { FCompanion } from './FCompanion';
import { FMaterialChooser } from './FMaterialChooser';
import {
  F_ARMS,
  F_SECTION_IDS,
  F_SIZE,
  LABEL_LINE,
  armSpanAt,
  clipPolygon,
  percent,
  type FSectionId,
} from './geometry';
import { isFMaterial, type FMaterial, type SafetyState } from './materials';
import './f-body.css';

export const SECTION_LABELS: Readonly<Record<FSectionId, string>> = Object.freeze({
  destinations: 'Destinations',
  privacy: 'Privacy',
  receipts: 'Receipts',
  transfer: 'Transfer',
});

const SECTION_ICONS: Readonly<Record<FSectionId, LucideIcon>> = {
  destinations: FolderOpen,
  privacy: ShieldCheck,
  receipts: Receipt,
  transfer: Activity,
};

export interface FBodyProps {
  theme: string;
  availableFThemes: readonly FMaterial[];
  section: FSectionId | null;
  centre: CentreText;
  safety: SafetyState;
  onSection: (section: FSectionId) => void;
  onTheme: (theme: FMaterial) => void;
  onChooserOpenChange: (open: boolean) => void;
  copying: boolean;
  onMoveStart?: () => void;
}

/** Keyboard focus, as the browser's focus-visible state tells it; a focus counts as one where the
 * browser cannot say. */
function isKeyboardFocus(element: Element): boolean {
  try {
    return element.matches(':focus-visible');
  } catch {
    return true;
  }
}

const isAltT = (event: KeyboardEvent) =>
  event.altKey && !event.ctrlKey && !event.metaKey && event.key.toLowerCase() === 't';

export function FBody(props: FBodyProps) {
  const { section, centre, onSection, onChooserOpenChange, onMoveStart } = props;
  const theme: FMaterial = isFMaterial(props.theme) ? props.theme : 'titanium';
  const [chooserOpen, setChooserOpen] = useState(false);
  const [focusedArm, setFocusedArm] = useState<FSectionId | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const chooserOpenRef = useRef(chooserOpen);
  chooserOpenRef.current = chooserOpen;

  // Alt+T and Escape reach the F wherever the focus is in its window, the panel included. Escape
  // is caught in the capture phase so that, with the chooser open, it never reaches the view's
  // own Escape (closing the section or dismissing the F).
  useEffect(() => {
    const down = (event: KeyboardEvent) => {
      if (!isAltT(event)) return;
      event.preventDefault();
      setChooserOpen(true);
    };
    const up = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !chooserOpenRef.current) return;
      event.stopImmediatePropagation();
      event.preventDefault();
      setChooserOpen(false);
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
    };
  }, []);

  const firstRender = useRef(true);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    onChooserOpenChange(chooserOpen);
    // A closed chooser gives the focus back to the companion rather than to the page's body.
    if (!chooserOpen && root.current?.contains(document.activeElement) === false) {
      root.current.querySelector<HTMLElement>('.fenk-f__companion')?.focus();
    }
  }, [chooserOpen, onChooserOpenChange]);

  useEffect(() => {
    if (!onMoveStart || !root.current) return;
    return attachFDragStart(root.current, onMoveStart);
  }, [onMoveStart]);

  const choose = (material: FMaterial) => {
    props.onTheme(material);
    setChooserOpen(false);
  };

  return (
    <div
      ref={root}
      role="group"
      aria-label="Fenk"
      tabIndex={-1}
      className="fenk-f"
      data-fenk-theme={theme}
      data-section={section ?? 'none'}
      data-movable={onMoveStart ? 'true' : undefined}
      style={{ '--f-size': `${F_SIZE}px` } as CSSProperties}
    >
      <div className="fenk-f__body" aria-hidden="true">
        <div className="fenk-f__layer fenk-f__layer--base" />
        <div className="fenk-f__layer fenk-f__layer--trim" />
        <div className="fenk-f__layer fenk-f__layer--groove" />
        <div className="fenk-f__faces">
          {F_SECTION_IDS.map((id) => (
            <div
              key={id}
              className="fenk-f__face"
              data-arm={id}
              data-pressed={section === id ? 'true' : undefined}
              style={{ clipPath: clipPolygon(F_ARMS[id]) }}
            />
          ))}
          <svg className="fenk-f__seams" viewBox="0 0 1 1" preserveAspectRatio="none">
            {F_SECTION_IDS.map((id) => (
              <polygon
                key={id}
                points={F_ARMS[id].map((p) => `${p.x},${p.y}`).join(' ')}
                vectorEffect="non-scaling-stroke"
                data-pressed={section === id ? 'true' : undefined}
                data-focused={focusedArm === id ? 'true' : undefined}
              />
            ))}
          </svg>
        </div>
      </div>
      {F_SECTION_IDS.map((id) => (
        <button
          key={id}
          type="button"
          className="fenk-f__arm"
          data-arm={id}
          aria-label={SECTION_LABELS[id]}
          aria-pressed={section === id}
          style={{ clipPath: clipPolygon(F_ARMS[id]) }}
          onClick={() => onSection(id)}
          onFocus={(event) => {
            if (isKeyboardFocus(event.currentTarget)) setFocusedArm(id);
          }}
          onBlur={() => setFocusedArm((current) => (current === id ? null : current))}
        />
      ))}
      {F_SECTION_IDS.map((id) => (
        <ArmLabel
          key={id}
          id={id}
          open={section === id}
          running={props.copying && id === 'transfer'}
        />
      ))}
      <div className="fenk-f__plate">
        <div className="fenk-f__plate-text" aria-live="polite">
          <span
            className="fenk-f__primary"
            data-size={primarySize(centre.primary)}
            title={centre.primary}
          >
            {centre.primary}
          </span>
          <span className="fenk-f__secondary" title={centre.secondary}>
            {centre.secondary}
          </span>
        </div>
      </div>
      <FCompanion
        theme={theme}
        availableFThemes={props.availableFThemes}
        safety={props.safety}
        onTheme={props.onTheme}
        onToggleChooser={() => setChooserOpen((open) => !open)}
        copying={props.copying}
      />
      {chooserOpen && (
        <FMaterialChooser
          theme={theme}
          availableFThemes={props.availableFThemes}
          onChoose={choose}
        />
      )}
    </div>
  );
}

function ArmLabel({ id, open, running }: { id: FSectionId; open: boolean; running: boolean }) {
  const span = armSpanAt(F_ARMS[id], LABEL_LINE[id]);
  const Icon = SECTION_ICONS[id];
  const width = (span.right - span.left) * 0.92;
  return (
    <div
      className="fenk-f__label"
      aria-hidden="true"
      data-open={open ? 'true' : undefined}
      data-running={running ? 'true' : undefined}
      style={{
        left: percent((span.left + span.right) / 2),
        top: percent(LABEL_LINE[id]),
        maxWidth: percent(width),
      }}
    >
      <Icon className="fenk-f__label-icon" />
      <span>{SECTION_LABELS[id]}</span>
      <span className="fenk-f__lights">
        <i data-lit={open ? 'true' : undefined} />
        <i />
        <i />
      </span>
    </div>
  );
}
