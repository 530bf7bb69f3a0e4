// Stands in for the settings page in builds made without it.
const root = document.getElementById('root');
const title = document.createElement('h1');
title.textContent = 'Varnel';
const line = document.createElement('p');
line.textContent = 'This build of Varnel was made without its settings page.';
root.append(title, line);
