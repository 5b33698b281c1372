import { useEffect, useRef } from 'react';
import { F_MATERIALS, MATERIAL_NAMES, type FMaterial } from './materials';

export interface FMaterialChooserProps {
  theme: FMaterial;
  availableFThemes: readonly FMaterial[];
  onChoose: (theme: FMaterial) => void;
}

/** The F's material chooser; the focus moves to the current material's row when it opens. */
export function FMaterialChooser({ theme, availableFThemes, onChoose }: FMaterialChooserProps) {
  const group = useRef<HTMLDivElement>(null);
  useEffect(() => {
    group.current?.querySelector<HTMLButtonElement>('[aria-pressed="true"]')?.focus();
  }, []);
  return (
    <div ref={group} role="group" aria-label="F material" className="fenk-f__chooser">
      {F_MATERIALS.filter((m) => availableFThemes.includes(m)).map((material) => (
        <button
          key={material}
          type="button"
          className="fenk-f__chooser-row"
          aria-pressed={material === theme}
          onClick={() => onChoose(material)}
        >
          <span className="fenk-f__swatch" data-material={material} aria-hidden="true" />
          {MATERIAL_NAMES[material]}
        </button>
      ))}
    </div>
  );
}
