% fitness_rows hands the genes to a MATLAB fitness as a row (vectorised: one row per member), as ga
% does, and gives the run of the column form; output_function_state adds the generation's state.
config = {'datatype', 'native_double'; 'length', '3'; 'population', '12'; 'generations', '6'; 'seed', '4'; 'first_generation', '0'; ...
          'init_minimum', '-2'; 'init_maximum', '2'; 'mutation', 'gaussian'; 'normalisation', 'reverse'};
global seen_sizes
cases = {
  % fitness_rows, vectorized, fitness
  'off', 'off', @(x) note_size(x, sum(x .^ 2))
  'on',  'off', @(x) note_size(x, sum(x .^ 2))
  'off', 'on',  @(x) note_size(x, sum(x .^ 2, 1))
  'on',  'on',  @(x) note_size(x, sum(x .^ 2, 2).')
};
% The dimension along which the genes lie, and the other one's size (0: any, a vectorised batch varies).
gene_dim = [1 2 1 2];
other = [1 1 0 0];
results = cell(rows(cases), 1);
for k = 1:rows(cases)
  seen_sizes = zeros(0, 2);
  [best, record, fval, final, scores] = tarnel(cases{k, 3}, [config; {'fitness_rows', cases{k, 1}; 'vectorized', cases{k, 2}}]);
  results{k} = {best, record, fval, final, scores};
  sizes = unique(seen_sizes, 'rows');
  ok = all(sizes(:, gene_dim(k)) == 3) && (other(k) == 0 || all(sizes(:, 3 - gene_dim(k)) == other(k)));
  assert(ok && ~isempty(sizes), 'case %d: the fitness saw %s', k, mat2str(sizes));
  assert(isequal(results{k}, results{1}), 'case %d gives another run', k);
end

% A vectorised fitness on rows that returns the wrong count is told in terms of rows.
expect_error('tarnel(@(x) sum(x(:)), [config; {''fitness_rows'', ''on''; ''vectorized'', ''on''}]);', ...
             'Fitness function @(x) sum (x (:)) must return one value per row of its input (vectorized); it returned 1 for 12 rows.');

% The generation's state: evaluations so far, the mean raw fitness, the population and its scores.
global states
states = {};
tarnel(@(x) sum(x .^ 2), [config; {'fitness_rows', 'on'; 'vectorized', 'off'; ...
                                   'output_function', 'keep_state'; 'output_function_state', 'on'}]);
assert(numel(states) == 6);
for g = 1:6
  s = states{g};
  assert(isequal(sort(fieldnames(s)), sort({'evaluations'; 'mean'; 'population'; 'scores'})));
  assert(isequal(size(s.population), [12 3]) && isequal(size(s.scores), [12 1]));
  assert(abs(s.mean - mean(s.scores)) <= 1e-12 * max(1, abs(s.mean)));
  assert(isequal(s.scores, sum(s.population .^ 2, 2)), 'generation %d: scores are not of the population', g);
  assert(s.evaluations >= 12 && (g == 1 || s.evaluations > states{g - 1}.evaluations));
end
% Without it, the output function gets its three inputs as before; the settings carry on.
states = {};
tarnel(@(x) sum(x .^ 2), [config; {'output_function_state', 'off'}]);
assert(numel(states) == 6 && isempty(states{1}));
tarnel([], {'defaults', ''});

% output_function_initial: one more call, for the initial pool, before the first generation; the
% record keeps one row per generation. A true result there ends the run before any generation.
global states
states = {};
[b1, r1] = tarnel(@(x) sum(x .^ 2), [config; {'fitness_rows', 'on'; 'output_function', 'keep_state'; ...
                                            'output_function_state', 'on'; 'output_function_initial', 'on'}]);
assert(numel(states) == 7 && states{1}.evaluations == 12 && states{2}.evaluations > 12, '%d calls', numel(states));
[b0, r0] = tarnel(@(x) sum(x .^ 2), [config; {'fitness_rows', 'on'; 'output_function', ''}]);
assert(isequal(r1, r0) && isequal(b1, b0), 'the initial call changed the run');
function stop = stop_at_once(varargin)
  stop = true;
end
[b, r, fval, final] = tarnel(@(x) sum(x .^ 2), [config; {'output_function', 'stop_at_once'; 'output_function_initial', 'on'}]);
assert(all(r(:) == 0) && isequal(size(final), [3 12]), 'stopped at the initial pool: %s', mat2str(r));
tarnel([], {'defaults', ''});
