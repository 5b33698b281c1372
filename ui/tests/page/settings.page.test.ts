// The Settings dialog in Chromium: opened by the gear and Ctrl+, saved 400 ms after a change and
// at once on closing, a failed save kept and retried, the keys it has no control for kept, the
// file manager entry and the hotkey notice, the keyboard and axe-core.
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './support/axe';
import { usePageHarness } from './support/harness';
import { homeHost, type HomeHostOptions } from './support/home-host';
import { OPEN_DIALOG, Refusal } from './support/mock-host';

const harness = usePageHarness();

async function openMain(options: HomeHostOptions = {}) {
  const home = homeHost({
    settings: { fTheme: 'glass', preAllocate: true, speedCapMbps: 0, ...options.settings },
    ...options,
  });
  home.answers.get_hotkey_registration_error = null;
  home.answers.get_hotkey_status = { active: false, error: null };
  home.answers.register_context_menu = null;
  home.answers.unregister_context_menu = null;
  const { host } = await harness.newHost(home.answers);
  const page = await host.open('main');
  await page.getByRole('heading', { name: 'Drives' }).waitFor();
  const invoked = (command: string) =>
    host
      .callsOf('main', 'invoke')
      .filter((call) => call.name === command)
      .map((call) => call.args as Record<string, unknown>);
  return { home, host, page, invoked };
}

describe('Settings', () => {
  it('saves a change once after the burst, keeps the keys it has no control for and reads them again on closing', async () => {
    const { home, page, invoked } = await openMain();
    await page.getByRole('button', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog
      .getByText('Changes are saved as you make them and apply to the next copy.')
      .waitFor();
    await dialog.getByRole('tab', { name: 'Copying' }).click();
    expect(await dialog.getByRole('radio', { name: /Ask me/ }).getAttribute('aria-checked')).toBe(
      'true',
    );

    await dialog.getByRole('switch', { name: 'Keep the PC awake while copying' }).click();
    await dialog.getByRole('switch', { name: 'Limit copy speed' }).click();
    await dialog.getByRole('spinbutton', { name: 'Speed limit in MB/s' }).fill('');
    await dialog.getByText('Saved', { exact: true }).waitFor();
    expect(invoked('save_settings')).toHaveLength(1);
    expect(home.settings()).toMatchObject({
      keepAwake: true,
      speedCapMbps: 1,
      conflictStrategy: 'prompt',
      fTheme: 'glass',
      preAllocate: true,
      pinnedDestinations: ['/media/ana/BACKUP/Photos'],
    });

    await dialog.getByRole('radio', { name: /Skip/ }).click();
    const readsBefore = invoked('get_settings').length;
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => home.settings().conflictStrategy).toBe('skip');
    // Closing saved at once, then the main window read the settings again.
    await expect.poll(() => invoked('get_settings').length).toBeGreaterThan(readsBefore + 1);
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
      'Settings',
    );
  });

  it('saves a typed speed limit as a whole number of MB/s that the program takes', async () => {
    const { home, page } = await openMain();
    await page.keyboard.press('Control+,');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('tab', { name: 'Copying' }).click();
    await dialog.getByRole('switch', { name: 'Limit copy speed' }).click();
    await expect.poll(() => home.settings().speedCapMbps).toBe(100);
    const field = dialog.getByRole('spinbutton', { name: 'Speed limit in MB/s' });
    for (const [typed, stored] of [
      ['2.5', 2],
      ['0.5', 1],
      ['5000000000', 4_294_967_295],
    ] as const) {
      await field.fill(typed);
      await expect.poll(() => home.settings().speedCapMbps, { message: typed }).toBe(stored);
      await dialog.getByText('Saved', { exact: true }).waitFor();
    }
  });

  it('keeps a failed save, says so, and saves it by Retry', async () => {
    const { home, page } = await openMain();
    const save = home.answers.save_settings as (args: unknown) => unknown;
    home.answers.save_settings = () => new Refusal('disk full');
    await page.keyboard.press('Control+,');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('tab', { name: 'Privacy & safety' }).click();
    await dialog.getByRole('switch', { name: /Remove GPS location/ }).click();
    await dialog.getByText("Couldn't save.").waitFor();
    home.answers.save_settings = save;
    await dialog.getByRole('button', { name: 'Retry' }).click();
    await dialog.getByText('Saved', { exact: true }).waitFor();
    expect(home.settings().autoSanitize).toBe(true);
  });

  it('registers the file manager entry after saving it on, edits routing rules and shows the hotkey notice', async () => {
    const { home, page, invoked } = await openMain();
    await page.keyboard.press('Control+,');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('tab', { name: 'File manager & shortcut' }).click();
    const note = dialog.getByText(/Alt\+C isn’t on yet/);
    expect(await note.count()).toBe(0);
    await dialog.getByRole('switch', { name: /Alt\+C sends/ }).click();
    await note.waitFor();

    await dialog.getByRole('switch', { name: '“Send to Fenk” in the right-click menu' }).click();
    await expect.poll(() => invoked('register_context_menu').length).toBe(1);

    const add = dialog.getByRole('button', { name: 'Add', exact: true });
    await dialog.getByRole('textbox', { name: 'Extension' }).fill('.MP4');
    expect(await dialog.getByRole('textbox', { name: 'Extension' }).inputValue()).toBe('mp4');
    await dialog.getByRole('textbox', { name: 'Destination folder' }).fill('   ');
    expect(await add.isDisabled()).toBe(true);
    home.answers[OPEN_DIALOG] = '/home/ana/Documents';
    await dialog.getByRole('button', { name: 'Browse' }).click();
    await expect
      .poll(() => dialog.getByRole('textbox', { name: 'Destination folder' }).inputValue())
      .toBe('/home/ana/Documents');
    await add.click();
    await dialog.getByRole('button', { name: 'Remove rule for .mp4' }).waitFor();
    await expect
      .poll(() => home.settings().routingRules)
      .toEqual([{ extension: 'mp4', destination: '/home/ana/Documents' }]);
  });

  // The compact view draws nothing but its card; the dialog stays open meanwhile and comes back
  // as the user left it, not as a new opening.
  it('comes back in the category it showed when the full window returns from the compact view', async () => {
    const { host, page, invoked } = await openMain();
    await page.getByRole('button', { name: 'Settings' }).click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.getByRole('tab', { name: 'Copying' }).click();
    const reads = invoked('get_settings').length;
    await host.inject('main', 'presentation-changed', { mode: 'compact' });
    await dialog.waitFor({ state: 'detached' });
    await host.inject('main', 'presentation-changed', { mode: 'full' });
    await dialog.waitFor();
    expect(await dialog.getByRole('tab', { name: 'Copying' }).getAttribute('aria-selected')).toBe(
      'true',
    );
    expect(invoked('get_settings')).toHaveLength(reads);
  });

  it('is usable by keyboard alone and has no serious accessibility fault in any category', async () => {
    const { page } = await openMain();
    await page.keyboard.press('Control+,');
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor();
    // Tab cycles inside the panel.
    for (let i = 0; i < 30; i++) await page.keyboard.press('Tab');
    expect(await dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);

    for (const name of [
      'Appearance',
      'Copying',
      'File manager & shortcut',
      'Privacy & safety',
      'About',
    ]) {
      await dialog.getByRole('tab', { name }).focus();
      await dialog.getByRole('tab', { name, selected: true }).waitFor();
      expect(await seriousViolations(page, dialog), name).toEqual([]);
      await page.keyboard.press('ArrowDown');
    }
    await dialog.getByRole('tab', { name: 'Appearance', selected: true }).waitFor();
    await dialog.getByRole('radio', { name: /Dark/ }).click();
    expect(await page.evaluate(() => localStorage.getItem('fenk.theme'))).toBe('dark');
  });
});
