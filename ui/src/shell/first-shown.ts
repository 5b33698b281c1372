import { useEffect, useState } from 'react';

interface ShownDocument {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: 'visibilitychange', listener: () => void): void;
  removeEventListener(type: 'visibilitychange', listener: () => void): void;
}

/** True from the first moment the page is visible on; a window that starts hidden loads its code
 * only when it is first shown. */
export function useFirstShown(page: ShownDocument = document): boolean {
  const [shown, setShown] = useState(() => page.visibilityState === 'visible');
  useEffect(() => {
    if (shown) return;
    const check = () => {
      if (page.visibilityState === 'visible') setShown(true);
    };
    page.addEventListener('visibilitychange', check);
    check();
    return () => page.removeEventListener('visibilitychange', check);
  }, [page, shown]);
  return shown;
}
