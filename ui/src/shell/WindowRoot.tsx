import { lazy, Suspense, type ComponentType } from 'react';
import { AppearanceProvider } from '../theme/AppearanceProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { useFirstShown } from './first-shown';
import { GlobalClickSound } from './GlobalClickSound';

// Each window loads only its own code: the bundle keeps the two roots in chunks of their own, and
// the quick-route window, hidden at start, loads its chunk when it is first shown. Each chunk is
// asked for once; the start-up benchmark prints the marks.
let mainWindowCode: Promise<{ default: ComponentType }> | undefined;
let quickRouteCode: Promise<{ default: ComponentType }> | undefined;

function loadMainWindowCode() {
  mainWindowCode ??= import('./MainWindowRoot').then((module) => {
    performance.mark('window code loaded');
    return module;
  });
  return mainWindowCode;
}

function loadQuickRouteCode() {
  quickRouteCode ??= import('./QuickRouteRoot').then((module) => {
    performance.mark('window code loaded');
    return { default: module.QuickRouteRoot };
  });
  return quickRouteCode;
}

const MainWindowRoot = lazy(loadMainWindowCode);
const QuickRouteRoot = lazy(loadQuickRouteCode);

/** Starts fetching the code of the window the page runs in before React's first render asks for
 * it; a hidden quick-route window still waits until it is first shown. */
export function startLoadingWindowCode(
  label: string,
  page: Pick<Document, 'visibilityState'> = document,
) {
  if (label !== 'quick-route') void loadMainWindowCode().catch(() => {});
  else if (page.visibilityState === 'visible') void loadQuickRouteCode().catch(() => {});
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

function QuickRouteWindow() {
  const shown = useFirstShown();
  return shown ? <QuickRouteRoot /> : null;
}

/** The page's root, chosen by the label of the window it runs in. The click sound sits beside the
 * error boundary so the fallback's own button still sounds. */
export function WindowRoot({ label }: { label: string }) {
  return (
    <>
      <GlobalClickSound />
      <ErrorBoundary>
        <AppearanceProvider>
          {label === 'quick-route' ? (
            <Suspense fallback={null}>
              <QuickRouteWindow />
            </Suspense>
          ) : (
            <Suspense fallback={<BootScreen />}>
              <MainWindowRoot />
            </Suspense>
          )}
        </AppearanceProvider>
      </ErrorBoundary>
    </>
  );
}
