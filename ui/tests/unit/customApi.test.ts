import { describe, expect, it } from 'vitest';
import {
  INITIAL_FORM,
  configFromForm,
  fillForm,
  queryPreview,
  testRequestFromForm,
  testSuccessMessage,
  walkResponsePath,
  type CustomApiForm,
} from '../../src/customApi';
import type { CustomApiConfig } from '../../src/types';

/** What `get_custom_api_config` answers right after start. */
const PROGRAM_DEFAULT: CustomApiConfig = {
  url: '',
  method: 'POST',
  api_key_header: 'Authorization',
  api_key: '',
  template: '{"prompt": "{input}"}',
  response_path: null,
  headers: {},
};
const config = (fields: Partial<CustomApiConfig>): CustomApiConfig => ({ ...PROGRAM_DEFAULT, ...fields });
const form = (fields: Partial<CustomApiForm>): CustomApiForm => ({ ...INITIAL_FORM, ...fields });

describe('fillForm', () => {
  it.each([
    [
      "the program's default",
      PROGRAM_DEFAULT,
      form({ method: 'POST', body: '{"prompt": "{input}"}', queryParam: 'text' }),
    ],
    [
      'a GET save with the query parameter q (the braced name also lands in the body)',
      config({ url: 'https://api.test/x', method: 'GET', template: '{{q}}', headers: { 'X-Query-Param': 'q' } }),
      form({ url: 'https://api.test/x', method: 'GET', body: '{{q}}', queryParam: 'q' }),
    ],
    ['a body that is a lone placeholder names the parameter', config({ template: '{{content}}' }), form({ method: 'POST', body: '{{content}}', queryParam: 'content' })],
    ['a GET save with an empty parameter', config({ method: 'GET', template: '{{}}', headers: { 'X-Query-Param': '' } }), form({ body: '{{}}' })],
    [
      'a template that is not a lone placeholder of word characters: the header entry',
      config({ template: '{{a-b}}', headers: { 'X-Query-Param': 'search' } }),
      form({ method: 'POST', body: '{{a-b}}', queryParam: 'search' }),
    ],
    [
      'every stored field',
      config({ url: 'u', method: 'PATCH', api_key_header: 'X-Key', api_key: 'secret', template: 't', response_path: 'data.0.out' }),
      { url: 'u', method: 'PATCH', body: 't', responsePath: 'data.0.out', queryParam: 'text', headerName: 'X-Key', headerValue: 'secret' },
    ],
    ['empty texts take the defaults', config({ method: '', api_key_header: '', template: '' }), form({})],
    ['an answer missing fields', { url: 'u' } as Partial<CustomApiConfig>, form({ url: 'u' })],
    ['no answer', null, form({})],
  ])('%s', (_label, answer, expected) => {
    expect(fillForm(answer, INITIAL_FORM)).toEqual(expected);
  });

  it('keeps the query parameter field when nothing names one', () => {
    expect(fillForm(PROGRAM_DEFAULT, form({ queryParam: 'typed' })).queryParam).toBe('typed');
  });
});

describe('configFromForm', () => {
  const last = config({ headers: { 'X-Trace': '1', 'X-Query-Param': 'old' } });

  it('sends GET with the braced parameter as template, in the record order', () => {
    const sent = configFromForm(form({ url: 'https://api.test', method: 'GET', queryParam: 'q', body: 'kept aside' }), null);
    expect(JSON.stringify(sent)).toBe(
      JSON.stringify({
        url: 'https://api.test',
        method: 'GET',
        api_key_header: 'Authorization',
        api_key: '',
        template: '{{q}}',
        response_path: null,
        headers: { 'X-Query-Param': 'q' },
      }),
    );
  });

  it.each([
    ['GET with an empty parameter', form({ method: 'GET', queryParam: '' }), null, { template: '{{}}', headers: { 'X-Query-Param': '' } }],
    [
      'POST sends the body and still writes the parameter, keeping the other headers',
      form({ method: 'POST', body: '{"text": "{{content}}"}' }),
      last,
      { template: '{"text": "{{content}}"}', headers: { 'X-Trace': '1', 'X-Query-Param': 'text' } },
    ],
    ['a response path', form({ responsePath: 'choices.0.text' }), null, { response_path: 'choices.0.text' }],
    ['the credential', form({ headerName: 'X-Key', headerValue: ' k ' }), null, { api_key_header: 'X-Key', api_key: ' k ' }],
  ])('%s', (_label, fields, lastConfig, expected) => {
    expect(configFromForm(fields, lastConfig)).toMatchObject(expected);
  });
});

describe('testRequestFromForm', () => {
  it.each([
    [
      'GET: the parameter, no body',
      form({ url: 'https://api.test', method: 'GET', queryParam: 'q', headerValue: 'Bearer k' }),
      { url: 'https://api.test', method: 'GET', authHeader: 'Authorization', authValue: 'Bearer k', queryParam: 'q', bodyTemplate: null },
    ],
    [
      'GET with empty fields: nulls',
      form({ method: 'GET', queryParam: '', headerName: '' }),
      { url: '', method: 'GET', authHeader: null, authValue: null, queryParam: null, bodyTemplate: null },
    ],
    [
      'POST: the body, no parameter',
      form({ method: 'POST', body: '{"t": "{{content}}"}', queryParam: 'q' }),
      { url: '', method: 'POST', authHeader: 'Authorization', authValue: null, queryParam: null, bodyTemplate: '{"t": "{{content}}"}' },
    ],
    [
      'PUT with an empty body; spaces are values',
      form({ method: 'PUT', body: '', headerValue: ' ' }),
      { url: '', method: 'PUT', authHeader: 'Authorization', authValue: ' ', queryParam: null, bodyTemplate: null },
    ],
  ])('%s', (_label, fields, request) => {
    expect(testRequestFromForm(fields)).toEqual(request);
  });
});

describe('walkResponsePath', () => {
  const answer = {
    choices: [{ text: 'first' }, { text: 'second' }],
    data: { result: 'r', count: 3, empty: null, name: 'xyz' },
    list: ['a', 'b'],
  };
  it.each([
    ['an empty path: the whole answer', '', answer],
    ['into an array by decimal index', 'choices.0.text', 'first'],
    ['a later element', 'choices.1.text', 'second'],
    ['an index past the end', 'choices.2.text', undefined],
    ['a leading zero is still the index', 'list.01', 'b'],
    ['a non-decimal segment on an array', 'list.length', undefined],
    ['a negative index', 'list.-1', undefined],
    ['an object member', 'data.result', 'r'],
    ['a number stops the walk', 'data.count.more', 3],
    ['null stops the walk', 'data.empty.more', null],
    ['a text stops the walk and stays', 'data.name.more.and.more', 'xyz'],
    ['a missing member', 'data.nope.x', undefined],
    ['inherited names are not members', 'data.constructor', undefined],
    ['the prototype is not a member', '__proto__', undefined],
    ['not trimmed', ' data', undefined],
    ['a trailing dot names the empty member', 'data.', undefined],
  ])('%s: %j', (_label, path, value) => {
    expect(walkResponsePath(answer, path)).toEqual(value);
  });
});

describe('testSuccessMessage', () => {
  const hint = 'Success! Response received. You may want to set a response path to extract specific data.';
  const hundred = 'x'.repeat(100);
  it.each([
    ['a JSON string, no path', 'HELLO', '', 'Success! Response: "HELLO"'],
    ['exactly 100 characters: whole', hundred, '', `Success! Response: "${hundred}"`],
    ['101 characters: cut to 100 and "..." inside the quotes', `${hundred}y`, '', `Success! Response: "${hundred}..."`],
    ['the cut counts characters, not UTF-16 units', `${'😀'.repeat(100)}!`, '', `Success! Response: "${'😀'.repeat(100)}..."`],
    ['an object, no path: the hint', { result: 1 }, '', hint],
    ['a plain-text endpoint, no path: the hint', { raw: 'plain' }, '', hint],
    ['a path to a text', { choices: [{ text: 'Hi' }] }, 'choices.0.text', 'Success! Response: "Hi"'],
    ['a path that misses: no hint, the trailing space kept', { choices: [] }, 'choices.0.text', 'Success! Response received. '],
    ['a path to a number', { n: 1 }, 'n', 'Success! Response received. '],
    ['an empty string', '', '', 'Success! Response: ""'],
    ['null', null, '', hint],
  ])('%s', (_label, answer, path, message) => {
    expect(testSuccessMessage(answer, path)).toBe(message);
  });
});

describe('queryPreview', () => {
  it.each([
    ['', '?text=...'],
    ['q', '?q=...'],
  ])('%j', (param, preview) => {
    expect(queryPreview(param)).toBe(preview);
  });
});
