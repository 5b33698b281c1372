import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { hostWindow, invoke, onWindowFocusChanged } from '../host/host';
import { FloatingF } from '../quick-route/FloatingF';
import { nextFloatingSwitchRead, type FloatingSwitch } from '../quick-route/floating-switch';
import { QuickRoutePicker } from '../quick-route/picker/QuickRoutePicker';

const PICKER_WIDTH = 480;
const PICKER_HEIGHT = 380;

/** The quick-route window's root: the floating F or the picker, as the settings say, read again
 * each time the window gains focus. */
export function QuickRouteRoot() {
  const [floating, setFloating] = useState<FloatingSwitch | 'unknown'>('unknown');
  // Answers can arrive out of order: only the newest read may set the switch.
  const latestRead = useRef(0);

  useEffect(() => {
    let mounted = true;
    const read = () => {
      const ticket = ++latestRead.current;
      void nextFloatingSwitchRead().then((next) => {
        if (mounted && ticket === latestRead.current) setFloating(next);
      });
    };
    read();
    const stopListening = onWindowFocusChanged((focused) => {
      if (focused) read();
    });
    return () => {
      mounted = false;
      stopListening();
    };
  }, []);

  useEffect(() => {
    if (floating !== 'off') return;
    // A window that was shaped as the F becomes the picker's plain rectangle.
    invoke('clear_f_region').catch(() => {});
    hostWindow.setSize(PICKER_WIDTH, PICKER_HEIGHT).catch(() => {});
  }, [floating]);

  useLayoutEffect(() => {
    if (floating !== 'unknown') performance.mark('window rendered');
  }, [floating]);

  if (floating === 'unknown') return null;
  return floating === 'on' ? <FloatingF /> : <QuickRoutePicker />;
}
