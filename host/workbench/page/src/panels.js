// The panels around the view: the agents and the command factories, the
// feature tree with each selected feature's parameters, the verdict of each
// pick, the facts, the host's output, and the sequence diagram of each
// action (mermaid, loaded after the first frame).
import { op } from './protocol.js';
import { tell } from './watch.js';

const $ = (id) => document.getElementById(id);

export class Panels {
  // `send(message)`: to the host, false when it cannot be sent.
  constructor(token, send) {
    this.token = token;
    this.send = (m) => send(m) || this.status('disconnected', 'refused');
    this.knownAgents = new Set();
    this.selectedFeature = null;
    this.tree = [];
    this.diagramText = null;
    this.diagramsLoaded = false;
    this.diagramSerial = 0;
    this.onVerdict = () => {};  // (value, picked) of each pick's answer
    $('make-agent').onclick = () => this.send({
      op: op.agent, name: $('agent-name').value.trim(), kind: $('agent-kind').value, functional: $('agent-functional').checked });
    $('drop').onclick = () => { if (this.agent()) this.send({ op: op.drop, agent: this.agent() }); };
    $('update').onclick = () => this.send({ op: op.update });
    $('run-command').onclick = () => {
      const part = $('command-part').value.trim();
      if ($('factories').value) this.send({ op: op.command, factory: $('factories').value, ...(part ? { part } : {}) });
    };
  }

  agent() { return $('agents').value; }

  connection(up) {
    $('connection').textContent = up ? 'connected' : 'disconnected';
    $('connection').className = up ? '' : 'down';
  }

  status(text, cls) {
    const s = $('status');
    s.textContent = text;
    s.className = cls || '';
    return false;
  }

  error(m) { this.status(`${m.error}${m.message ? ': ' + m.message : ''}`, 'refused'); }

  state(m) {
    const select = $('agents');
    const keep = select.value;
    const names = (m.agents || []).map((a) => a.name);
    select.replaceChildren(...(m.agents || []).map((a) => new Option(`${a.name} (${a.kind})`, a.name)));
    // The agent made last is selected: when agents were made (here or in
    // another tab), or the one chosen is gone; else the user's choice stays.
    const made = names.some((n) => !this.knownAgents.has(n));
    select.value = !made && names.includes(keep) ? keep : names[names.length - 1] || '';
    this.knownAgents = new Set(names);
    if (m.factories) $('factories').replaceChildren(...m.factories.map((f) => new Option(f, f)));
    if (m.tree) this.showTree(m.tree);
  }

  showTree(tree) {
    this.tree = tree || [];
    const root = $('tree');
    root.replaceChildren();
    for (const part of this.tree) {
      const p = document.createElement('div');
      p.textContent = part.name;
      const bodies = document.createElement('ul');
      for (const body of part.bodies || []) {
        const b = document.createElement('li');
        b.textContent = body.name;
        const features = document.createElement('ul');
        for (const f of body.features || []) features.append(this.featureItem(`${part.name}/${body.name}/${f.name}`, f));
        b.append(features);
        bodies.append(b);
      }
      p.append(bodies);
      root.append(p);
    }
  }

  featureItem(path, f) {
    const li = document.createElement('li');
    const label = document.createElement('div');
    label.className = 'feature' + (this.selectedFeature === path ? ' selected' : '');
    label.dataset.path = path;
    label.append(`${f.name} `, Object.assign(document.createElement('span'), {
      className: 'state-' + f.state, textContent: `${f.kind || ''} ${f.state}` }));
    label.onclick = () => {
      this.selectedFeature = path;
      this.send({ op: op.describe, path });
      this.showTree(this.tree);
    };
    li.append(label);
    if (this.selectedFeature !== path) return li;
    for (const prm of f.parameters || []) {
      const row = document.createElement('div');
      row.className = 'param';
      const input = Object.assign(document.createElement('input'), { value: prm.value, ariaLabel: `${path} ${prm.name}` });
      input.dataset.parameter = prm.name;
      const apply = Object.assign(document.createElement('button'), { textContent: 'Set' });
      apply.onclick = () => {
        const v = Number(input.value);
        this.send({ op: op.set, feature: path, parameter: prm.name,
          value: Number.isFinite(v) && input.value.trim() !== '' ? v : input.value });
      };
      row.append(`${prm.name}`, input, apply);
      li.append(row);
    }
    return li;
  }

  facts(m) { $('facts').textContent = (m.facts || []).length ? m.facts.join('\n') : m.error || ''; }

  result(m) {
    $('output').textContent = m.output + $('output').textContent.slice(0, 20000);
    if (m.picked !== undefined || m.verdict) {
      const v = m.verdict;
      let text = m.picked ? `picked ${m.picked}\n` : '';
      if (!m.ok) text += `failed: ${m.error}`;
      else if (v) text += `${v.accepted ? 'accepted' : 'refused'}; error ${v.agentError}; context ${v.context}; featurized ${v.featurized}` +
        (v.value ? `\nvalue ${v.value}` : '') + (v.reason ? `\nreason: ${v.reason}` : '');
      this.status(text, m.ok && v ? (v.accepted ? 'accepted' : 'refused') : 'refused');
      tell('verdict', m);
      this.facts({ facts: m.facts || [] });
      this.onVerdict(m.ok && v && v.accepted ? v.value : '', m.picked || '');
    } else {
      this.status(`${m.line}: ${m.ok ? 'done' : m.error}`, m.ok ? '' : 'refused');
    }
    tell('result', m);
    if (m.sequence) this.showDiagram(m.sequence);
  }

  // --- Sequence diagrams, after the first frame ------------------------------------------
  loadDiagrams() {
    if (this.diagramsLoaded) return;
    this.diagramsLoaded = true;
    const s = document.createElement('script');
    s.src = `diagram.js?token=${encodeURIComponent(this.token)}`;
    window.addEventListener('vok-diagram-ready', () => { if (this.diagramText) this.showDiagram(this.diagramText); });
    document.head.append(s);
  }

  async showDiagram(text) {
    this.diagramText = text;
    if (!window.vokDiagram) return;
    const serial = ++this.diagramSerial;
    try {
      const svg = await window.vokDiagram.render(text);
      if (serial !== this.diagramSerial) return;
      $('diagram').innerHTML = svg;
      $('diagram').dataset.source = text;
      tell('diagram');
    } catch (e) {
      $('diagram').textContent = `the diagram could not be drawn: ${e.message}`;
    }
  }
}
