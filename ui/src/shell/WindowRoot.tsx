import { useEffect, useState, type ComponentType } from 'react';
import { startEarlyFloatingSwitchRead } from '../quick-route/floating-switch';
import { startHoldingFEvents } from '../quick-route/held-f-events';
import { AppearanceProvider } from '../theme/AppearanceProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { useFirstShown } from './first-shown';
import { GlobalClickSound } from './GlobalClickSound';

// Each window loads only its own code: the bundle keeps the two roots in chunks of their own, and
// the quick-route window, hidden at start, loads its chunk when it is first shown. Each chunk is
// asked for once; the start-up benchmark prints the marks.
interface WindowCode {
  readonly loading: Promise<ComponentType>;
  loaded?: ComponentType;
}

let mainWindowCode: WindowCode | undefined;
let quickRouteCode: WindowCode | undefined;

function windowCode(load: () => Promise<ComponentType>): WindowCode {
  const code: WindowCode = {
    loading: load().then((component) => {
      performance.mark('window code loaded');
      code.loaded = component;
      return component;
    }),
  };
  return code;
}

function loadMainWindowCode() {
  mainWindowCode ??= windowCode(() => import('./MainWindowRoot').then((module) => module.default));
  return mainWindowCode;
}

function loadQuickRouteCode() {
  quickRouteCode ??= windowCode(() => {
    startEarlyFloatingSwitchRead();
    return import('./QuickRouteRoot').then((module) => module.QuickRouteRoot);
  });
  return quickRouteCode;
}

interface LoadedCode {
  component: ComponentType | undefined;
  failure: unknown;
}

/** The window's root component once its chunk is there, undefined until then. It arrives as a
 * state update rather than through a suspended render: React holds content that replaces a
 * suspended render's fallback back for some 300 ms after that fallback was shown, which would
 * delay the first paint. A chunk that fails to load fails the render, as a broken view does. */
function useWindowCode(code: WindowCode): ComponentType | undefined {
  const [loaded, setLoaded] = useState<LoadedCode>(() => ({
    component: code.loaded,
    failure: undefined,
  }));
  useEffect(() => {
    if (loaded.component) return;
    let live = true;
    code.loading.then(
      (component) => live && setLoaded({ component, failure: undefined }),
      (failure: unknown) =>
        live &&
        setLoaded({ component: undefined, failure: failure ?? new Error('No window code') }),
    );
    return () => {
      live = false;
    };
  }, [code, loaded.component]);
  if (loaded.failure !== undefined) throw loaded.failure;
  return loaded.component;
}

/** Starts fetching the code of the window the page runs in before React's first render asks for
 * it; a hidden quick-route window still waits until it is first shown, holding meanwhile what is
 * told to its floating F. */
export function startLoadingWindowCode(
  label: string,
  page: Pick<Document, 'visibilityState'> = document,
) {
  if (label !== 'quick-route') {
    void loadMainWindowCode().loading.catch(() => {});
    return;
  }
  startHoldingFEvents();
  if (page.visibilityState === 'visible') void loadQuickRouteCode().loading.catch(() => {});
}

/** The start-up screen of index.html, kept while the main window's chunk loads. */
function BootScreen() {
  return (
    <div className="fenk-boot" role="status">
      <div className="fenk-boot__mark">
        <div className="fenk-boot__logo" aria-hidden="true">
          F
        </div>
        <div>
          Starting Fenk<span className="fenk-boot__dots">…</span>
        </div>
      </div>
    </div>
  );
}

function MainWindow() {
  const MainWindowRoot = useWindowCode(loadMainWindowCode());
  return MainWindowRoot ? <MainWindowRoot /> : <BootScreen />;
}

function QuickRouteCode() {
  const QuickRouteRoot = useWindowCode(loadQuickRouteCode());
  return QuickRouteRoot ? <QuickRouteRoot /> : null;
}

function QuickRouteWindow() {
  const shown = useFirstShown();
  return shown ? <QuickRouteCode /> : null;
}

/** The page's root, chosen by the label of the window it runs in. The click sound sits beside the
 * error boundary so the fallback's own button still sounds. */
export function WindowRoot({ label }: { label: string }) {
  return (
    <>
      <GlobalClickSound />
      <ErrorBoundary>
        <AppearanceProvider>
          {label === 'quick-route' ? <QuickRouteWindow /> : <MainWindow />}
        </AppearanceProvider>
      </ErrorBoundary>
    </>
  );
}
