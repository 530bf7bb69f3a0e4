// The rules of the Settings view's custom API form: filling it from the stored configuration,
// the object a save sends, the arguments of a trial request, and how its answer is reported.
import type { CustomApiTestRequest } from './ipc';
import type { CustomApiConfig } from './types';

export const METHODS = ['GET', 'POST', 'PUT', 'PATCH'] as const;
export const DEFAULT_BODY = '{"text": "{{content}}"}';
/** The `headers` entry that names the query parameter of a GET request. */
export const QUERY_PARAM_HEADER = 'X-Query-Param';
const DEFAULT_QUERY_PARAM = 'text';
const DEFAULT_HEADER_NAME = 'Authorization';
const PREVIEW_CHARS = 100;

/** The form's fields. The body and the query parameter are separate: GET shows one, the rest the other. */
export interface CustomApiForm {
  url: string;
  method: string;
  body: string;
  responsePath: string;
  queryParam: string;
  headerName: string;
  headerValue: string;
}

export const INITIAL_FORM: Readonly<CustomApiForm> = {
  url: '',
  method: 'GET',
  body: DEFAULT_BODY,
  responsePath: '',
  queryParam: DEFAULT_QUERY_PARAM,
  headerName: DEFAULT_HEADER_NAME,
  headerValue: '',
};

export const isGet = (method: string) => method === 'GET';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const orDefault = (value: unknown, fallback: string) => text(value) || fallback;

/** A template that is one placeholder of word characters in double braces names the query parameter. */
const LONE_PLACEHOLDER = /^\{\{(\w+)\}\}$/;

/** The form after a load: every field from the configuration, the query parameter from its template or headers. */
export function fillForm(config: Partial<CustomApiConfig> | null | undefined, current: CustomApiForm): CustomApiForm {
  const c = config ?? {};
  const template = text(c.template);
  const headerParam = c.headers && typeof c.headers === 'object' ? text(c.headers[QUERY_PARAM_HEADER]) : '';
  const placeholder = LONE_PLACEHOLDER.exec(template);
  return {
    url: text(c.url),
    method: orDefault(c.method, 'GET'),
    body: template || DEFAULT_BODY,
    responsePath: text(c.response_path),
    queryParam: placeholder ? placeholder[1] : headerParam || current.queryParam,
    headerName: orDefault(c.api_key_header, DEFAULT_HEADER_NAME),
    headerValue: text(c.api_key),
  };
}

/**
 * The configuration a save sends. For GET the template is the query parameter in double braces;
 * the headers keep every entry of the last configuration and always carry the query parameter.
 */
export function configFromForm(form: CustomApiForm, last: CustomApiConfig | null): CustomApiConfig {
  const lastHeaders = last && last.headers && typeof last.headers === 'object' ? last.headers : {};
  return {
    url: form.url,
    method: form.method,
    api_key_header: form.headerName,
    api_key: form.headerValue,
    template: isGet(form.method) ? `{{${form.queryParam}}}` : form.body,
    response_path: form.responsePath === '' ? null : form.responsePath,
    headers: { ...lastHeaders, [QUERY_PARAM_HEADER]: form.queryParam },
  };
}

const orNull = (value: string) => (value === '' ? null : value);

/** A trial request: empty fields as null, the query parameter only for GET, the body only otherwise. */
export function testRequestFromForm(form: CustomApiForm): CustomApiTestRequest {
  const get = isGet(form.method);
  return {
    url: form.url,
    method: form.method,
    authHeader: orNull(form.headerName),
    authValue: orNull(form.headerValue),
    queryParam: get ? orNull(form.queryParam) : null,
    bodyTemplate: get ? null : orNull(form.body),
  };
}

/**
 * Follows a dotted path into an answer: each segment names an object's member, or an array's
 * element by its decimal index. Once the value is neither object nor array (a missing member
 * included) the remaining segments leave it as it is. An empty path leaves the answer whole.
 */
export function walkResponsePath(answer: unknown, path: string): unknown {
  if (path === '') return answer;
  let current = answer;
  for (const segment of path.split('.')) {
    if (Array.isArray(current)) {
      const index = /^\d+$/.test(segment) ? Number(segment) : -1;
      current = index >= 0 && index < current.length ? current[index] : undefined;
    } else if (current !== null && typeof current === 'object') {
      current = Object.prototype.hasOwnProperty.call(current, segment)
        ? (current as Record<string, unknown>)[segment]
        : undefined;
    } else {
      break;
    }
  }
  return current;
}

/** The first 100 characters (not UTF-16 units, so no character is cut in half), "..." when cut. */
export function responsePreview(value: string): string {
  let out = '';
  let count = 0;
  for (const ch of value) {
    if (count === PREVIEW_CHARS) return `${out}...`;
    out += ch;
    count++;
  }
  return out;
}

/** The result line of a test that answered. */
export function testSuccessMessage(answer: unknown, responsePath: string): string {
  const value = walkResponsePath(answer, responsePath);
  if (typeof value === 'string') return `Success! Response: "${responsePreview(value)}"`;
  const hint = responsePath === '' ? 'You may want to set a response path to extract specific data.' : '';
  return `Success! Response received. ${hint}`;
}

/** The preview inside the query parameter's field: "?text=...". */
export function queryPreview(queryParam: string): string {
  return `?${queryParam || DEFAULT_QUERY_PARAM}=...`;
}
