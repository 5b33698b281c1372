import * as Tooltip from '@radix-ui/react-tooltip';
import { AppearanceProvider } from '../theme/AppearanceProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { GlobalClickSound } from './GlobalClickSound';
import { MainWindowRoutes } from './MainWindowRoutes';
import { QuickRouteRoot } from './QuickRouteRoot';
import { ToastHost } from './ToastHost';

/** The page's root, chosen by the label of the window it runs in. The click sound sits beside the
 * error boundary so the fallback's own button still sounds. */
export function WindowRoot({ label }: { label: string }) {
  return (
    <>
      <GlobalClickSound />
      <ErrorBoundary>
        <AppearanceProvider>
          {label === 'quick-route' ? (
            <QuickRouteRoot />
          ) : (
            <Tooltip.Provider delayDuration={400} skipDelayDuration={200}>
              <ToastHost />
              <MainWindowRoutes />
            </Tooltip.Provider>
          )}
        </AppearanceProvider>
      </ErrorBoundary>
    </>
  );
}
