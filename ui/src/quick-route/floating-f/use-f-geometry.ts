// The F view's side of the window's shape: it builds a layout on every change of its inputs, sends
// it through the region sender, places the F on request, follows the native side's choice of panel
// side, measures the panel and ends the F when the native side cannot keep its shape.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { hostWindow, invoke, listen } from '../../host/host';
import {
  F_WINDOW_HEIGHT,
  F_WINDOW_WIDTH,
  fViewGeometry,
  makeEpoch,
  measuredPanelSize,
  usableFHeight,
  type FLayout,
  type FPanelSide,
  type FPanelSize,
} from './geometry';
import { createRegionSender, fallbackMessage, refusalText } from './region-sender';

export const PICKER_WIDTH = 480;
export const PICKER_HEIGHT = 380;

const screenHeight = (): number | null =>
  typeof window.screen?.availHeight === 'number' ? window.screen.availHeight : null;

export interface FGeometryState {
  side: FPanelSide;
  usableHeight: number;
  /** Set once the F has given way to the picker. */
  ended: boolean;
  /** Places the F with the newest layout. */
  place: () => void;
  /** The element whose box is the panel's content; null while the panel is hidden. */
  panelContent: (element: HTMLElement | null) => void;
}

export function useFGeometry(panelShown: boolean, chooserOpen: boolean): FGeometryState {
  const [side, setSide] = useState<FPanelSide>('right');
  const [usableHeight, setUsableHeight] = useState(() => usableFHeight(screenHeight()));
  const [panelSize, setPanelSize] = useState<FPanelSize | null>(null);
  const [ended, setEnded] = useState(false);

  const alive = useRef(true);
  const failure = useRef<string | null>(null);
  const epoch = useRef(makeEpoch());
  const counter = useRef(0);
  const latest = useRef<FLayout | null>(null);

  // The first failure ends the F: no layout goes out any more, the region is cleared (a refusal
  // may leave it half applied, a fallback has cleared it already) and only then does the picker's
  // rectangle replace the F, so the window is never invisible or half cut.
  const fail = useCallback((text: string) => {
    if (failure.current !== null || !alive.current) return;
    failure.current = text;
    void invoke('clear_f_region')
      .catch(() => {})
      .then(() => hostWindow.setSize(PICKER_WIDTH, PICKER_HEIGHT).catch(() => {}))
      .then(() => {
        if (alive.current) setEnded(true);
      });
  }, []);

  const [sender] = useState(() =>
    createRegionSender(
      (layout) => invoke('apply_f_region', { layout }),
      () => failure.current !== null || !alive.current,
      (text) => fail(text),
    ),
  );

  useEffect(() => {
    alive.current = true;
    hostWindow.setSize(F_WINDOW_WIDTH, F_WINDOW_HEIGHT).catch(() => {});
    const stop = listen<unknown>('f-panel-side', (payload) => {
      if (payload === 'left' || payload === 'right') setSide(payload);
    });
    return () => {
      alive.current = false;
      stop();
    };
  }, []);

  useLayoutEffect(() => {
    if (failure.current !== null) return;
    counter.current += 1;
    const layout: FLayout = {
      ...fViewGeometry({ panelShown, chooserOpen, panelSize, usableHeight, side }),
      seq: counter.current,
      epoch: epoch.current,
    };
    latest.current = layout;
    sender.send(layout);
  }, [sender, panelShown, chooserOpen, panelSize, usableHeight, side]);

  const place = useCallback(() => {
    if (failure.current !== null || !latest.current) return;
    invoke('place_f_on_pointer_monitor', { layout: latest.current }).then(
      (answer) => {
        if (!alive.current) return;
        const text = fallbackMessage(answer);
        if (text !== null) return fail(text);
        const placed = answer as { state?: unknown; availableHeight?: unknown };
        const height =
          placed?.state === 'placed' && typeof placed.availableHeight === 'number'
            ? placed.availableHeight
            : screenHeight();
        setUsableHeight(usableFHeight(height));
      },
      (refusal) => {
        if (alive.current) fail(refusalText(refusal));
      },
    );
  }, [fail]);

  // The panel's content is measured after every render and whenever its box changes.
  const observed = useRef<HTMLElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  const measure = useCallback(() => {
    const element = observed.current;
    if (!element) return;
    const box = element.getBoundingClientRect();
    const next = measuredPanelSize(box.width, box.height, usableHeight);
    setPanelSize((current) =>
      current?.width === next?.width && current?.height === next?.height ? current : next,
    );
  }, [usableHeight]);
  const measureRef = useRef(measure);
  measureRef.current = measure;

  const panelContent = useCallback((element: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    observed.current = element;
    if (!element) return;
    if (typeof ResizeObserver === 'function') {
      observer.current = new ResizeObserver(() => measureRef.current());
      observer.current.observe(element);
    }
  }, []);
  useLayoutEffect(() => measure());
  useEffect(() => () => observer.current?.disconnect(), []);

  return { side, usableHeight, ended, place, panelContent };
}
