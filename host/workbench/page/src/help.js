// The keys of the page, and the help overlay that lists them with the
// mouse's buttons (index.html holds its text): `?` or the view's ? button
// shows it, `?` again or Escape hides it. Keys typed into a field are the
// field's.
import { pickAperture } from './aperture.js';

export function installHelp({ fit }) {
  const help = document.getElementById('help');
  const button = document.getElementById('help-button');
  document.getElementById('aperture').textContent = String(pickAperture);
  const show = (on) => {
    help.hidden = !on;
    button.setAttribute('aria-expanded', String(on));
  };
  button.onclick = () => show(help.hidden);
  document.getElementById('help-close').onclick = () => show(false);
  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (t instanceof HTMLInputElement || t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
    if (e.key === '?') show(help.hidden);
    else if (e.key === 'Escape' && !help.hidden) show(false);
    else if (e.key === 'f' || e.key === 'F') fit();
    else return;
    e.preventDefault();
  });
}
