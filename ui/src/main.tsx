import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { currentWindowLabel } from './host/host';
import { installBrowserKeyLockdown } from './shell/browser-key-lockdown';
import { WindowRoot } from './shell/WindowRoot';
import './styles/index.css';

installBrowserKeyLockdown(window);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <WindowRoot label={currentWindowLabel()} />
    </StrictMode>,
  );
}
