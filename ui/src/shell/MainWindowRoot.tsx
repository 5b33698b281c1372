import * as Tooltip from '@radix-ui/react-tooltip';
import { useLayoutEffect } from 'react';
import { MainWindowRoutes } from './MainWindowRoutes';
import { ToastHost } from './ToastHost';

/** The main window's root, loaded as a chunk of its own. */
export default function MainWindowRoot() {
  useLayoutEffect(() => {
    performance.mark('window rendered');
  }, []);
  return (
    <Tooltip.Provider delayDuration={400} skipDelayDuration={200}>
      <ToastHost />
      <MainWindowRoutes />
    </Tooltip.Provider>
  );
}
