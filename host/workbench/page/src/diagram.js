// The sequence diagrams, loaded after the first frame: mermaid with its
// sequence diagram only.
import mermaid from 'mermaid/slim';
import { sequence } from '@mermaid-js/diagram-sequence';

let ready = null;
let counter = 0;
window.vokDiagram = {
  async render(text) {
    if (!ready) ready = mermaid.registerPlugins([sequence]);
    await ready;
    const { svg } = await mermaid.render('sequence' + ++counter, text);
    return svg;
  },
};
window.dispatchEvent(new Event('vok-diagram-ready'));
