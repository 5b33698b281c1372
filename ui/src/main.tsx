import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { currentWindowLabel } from './host/host';
import { installBrowserKeyLockdown } from './shell/browser-key-lockdown';
import { startLoadingWindowCode, WindowRoot } from './shell/WindowRoot';
import './styles/index.css';

installBrowserKeyLockdown(window);
// The start-up benchmark prints the page's marks: when its entry ran, when its window's code was
// there and when that code first rendered.
performance.mark('entry ran');

const label = currentWindowLabel();
startLoadingWindowCode(label);
const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <WindowRoot label={label} />
    </StrictMode>,
  );
}
