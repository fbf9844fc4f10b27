% Every error tarnel raises carries an identifier of its class; some messages in full.

global reenter_mode
run = '''population'', ''4''; ''generations'', ''2''; ''length'', ''3''';
uses = ['; tarnel calls it as stop = %s(generation, [generation best worst], best_genes) after every ' ...
        'generation, so output_function names a function written that way, or is empty for none'];
list = 'Configuration cell element (4, 2) must be text or a vector of real numbers; it is ';
P = 1;
% call, identifier, message ('' for any)
cases = {
  % the arguments
  'tarnel(''f'')', 'tarnel:arguments', gw_message(1)
  '[a, b, c, d, e, f] = tarnel(''f'', ''c.cfg'');', 'tarnel:arguments', gw_message(2)
  'tarnel(''f'', 3)', 'tarnel:arguments', gw_message(6)
  'tarnel(''f'', cell(3, 3))', 'tarnel:arguments', gw_message(7)
  'tarnel(''f'', ''c.cfg'', P, P, P, P, P, P, P, P, P, P, P)', 'tarnel:arguments', gw_message(8)
  'tarnel(3, {''population'', ''4''})', 'tarnel:arguments', ''
  'tarnel(''f'', {''population'', Inf})', 'tarnel:arguments', ''
  'tarnel([''ab''; ''cd''], {''population'', ''4''})', 'tarnel:arguments', ''
  % a bounds vector names the element that is no number; an infinity on the wrong side is the engine's to refuse
  ['tarnel([], {' run '; ''lower_bounds'', [0 NaN 1]})'], 'tarnel:arguments', [list 'a 1x3 double vector whose element 2 is NaN.']
  ['tarnel([], {' run '; ''upper_bounds'', [1; 2; -Inf]})'], 'tarnel:error', ...
      'Parameter upper_bounds: value 3 (-Inf) is not a bound; give a finite number, or Inf for none on that side'
  ['tarnel([], {' run '; ''lower_bounds'', single([0 NaN 1])})'], 'tarnel:arguments', [list 'a 1x3 single vector whose element 2 is NaN.']
  ['tarnel([], {' run '; ''lower_bounds'', [0 1i 1]})'], 'tarnel:arguments', [list 'a 1x3 double vector whose element 2 is complex.']
  ['tarnel([], {' run '; ''lower_bounds'', sparse([0 0 2i])})'], 'tarnel:arguments', [list 'a 1x3 double vector whose element 3 is complex.']
  % what a fitness function returns
  ['tarnel(''fit_empty'', {' run '})'], 'tarnel:fitness', 'Fitness function fit_empty returned an empty result; it must return a real number.'
  ['tarnel(''fit_complex'', {' run '})'], 'tarnel:fitness', ''
  ['tarnel(''fit_text'', {' run '})'], 'tarnel:fitness', ''
  ['tarnel(@(x) [1 2], {' run '; ''vectorized'', ''on''})'], 'tarnel:fitness', ''
  % the built-in model
  ['tarnel(''singres'', {' run '})'], 'tarnel:model', 'Number of additional variables for reservoir optimisation must be 9.'
  ['tarnel(''singres'', {' run '}, 1, 2, 3, 4, 5, 6, 7, 8, ''x'')'], 'tarnel:model', 'All additional variables must has real values.'
  % the engine
  'tarnel([], {''population'', ''0''})', 'tarnel:error', 'Parameter population is 0; it must be at least 1'
  % the output function
  ['tarnel([], {' run '; ''output_function'', ''no_such_function''})'], 'tarnel:output_function', ''
  ['tarnel([], {' run '; ''output_function'', ''disp''})'], 'tarnel:output_function', ...
      sprintf(['Output function disp is a built-in function, which cannot say what it takes and returns' uses], 'disp')
  ['tarnel([], {' run '; ''output_function'', ''fit_empty''})'], 'tarnel:output_function', ...
      sprintf(['Output function fit_empty takes only 1 input' uses], 'fit_empty')
  % with output_function_state, a function of three inputs could not take the state
  ['tarnel([], {' run '; ''output_function'', ''out_reenter''; ''output_function_state'', ''on''})'], ...
      'tarnel:output_function', ['Output function out_reenter takes only 3 inputs; tarnel calls it as stop = ' ...
      'out_reenter(generation, [generation best worst], best_genes, state) after every generation, so ' ...
      'output_function names a function written that way, or is empty for none']
  % a call from inside a run, which says where it came from
  ['tarnel([], {' run '; ''output_function'', ''out_reenter''})'], 'tarnel:reentry', ...
      'tarnel cannot be called while a tarnel run is in progress (from inside its output function).'
  ['reenter_mode = ''direct''; tarnel(''fit_reenter'', {' run '})'], 'tarnel:reentry', ...
      'tarnel cannot be called while a tarnel run is in progress (from inside its fitness function).'
};
for k = 1:rows(cases)
  expect_error(cases{k, 1}, cases{k, 3}, cases{k, 2});
  reenter_mode = '';
end

% None of them left anything in force: a reference call gives the run of a fresh call.
[best, record] = tarnel([], {'population', '4'; 'generations', '3'; 'length', '2'});
check(isequal(size(best), [2 1]) && rows(record) == 3, 'call after the errors: best %s, %d rows', ...
      mat2str(size(best)), rows(record));
disp('test_identifiers passed');
